# Run by the target docs after Doxygen: says how many members the reference
# found undocumented and where they are listed, without failing the build.
file(STRINGS "${LOG}" lines)
list(LENGTH lines count)
message(STATUS "Reference: ${OUT}/html/index.html; ${count} Doxygen warnings (undocumented members first among them) listed in ${LOG}")
