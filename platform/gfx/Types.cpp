/*
 * Keeps the inner edge on each side, so {0,0,4,4} and {2,2,6,6} give {2,2,4,4}; an empty result
 * becomes TRect{}.
 */
#include "sonolog/platform/gfx/Types.h"

#include <algorithm>

namespace sonolog::gfx {

TRect IntersectRect(const TRect& A, const TRect& B) {
  const TRect result{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                     std::min(A.Bottom, B.Bottom)};
  return result.IsEmpty() ? TRect{} : result;
}

} // namespace sonolog::gfx
