/*
 * Maps database names to table providers by their scheme prefix and routes opening, creating,
 * checking and naming of tables to the provider found. Schemes are stored lowercase in a
 * process-wide registry, so lookups ignore case, and a name without a scheme maps to the empty
 * scheme. When no provider matches, an optional loader gets one chance to register one before the
 * lookup fails.
 */
#include "sonolog/platform/db/TableProvider.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <cctype>
#include <map>
#include <utility>

namespace sonolog::db {
namespace {

struct TRegistry {
  std::map<std::string, std::shared_ptr<const TTableProvider>> Providers;
  TProviderLoader Loader;
};

TRegistry& Registry() {
  // A function-local static is built on first use, so registrations made from other static
  // initializers find it ready.
  static TRegistry registry;
  return registry;
}

bool IsSchemeChar(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) != 0 || C == '+' || C == '-' || C == '.';
}

std::string Lower(std::string Text) {
  for (char& c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

} // namespace

void RegisterTableProvider(const std::vector<std::string>& Schemes,
                           const std::shared_ptr<const TTableProvider>& Provider) {
  // A later registration of the same scheme replaces the earlier provider.
  for (const std::string& scheme : Schemes) Registry().Providers[Lower(scheme)] = Provider;
}

void UnregisterTableProvider(const std::string& Scheme) { Registry().Providers.erase(Lower(Scheme)); }

std::shared_ptr<const TTableProvider> FindTableProvider(const std::string& Scheme) {
  const auto found = Registry().Providers.find(Lower(Scheme));
  return found == Registry().Providers.end() ? nullptr : found->second;
}

void SetProviderLoader(TProviderLoader Loader) { Registry().Loader = std::move(Loader); }

std::string SchemeOf(const std::string& Database) {
  const std::size_t colon = Database.find(':');
  // One letter before the colon is a drive, not a scheme.
  if (colon == std::string::npos || colon < 2) return "";
  // Like a URI scheme it must begin with a letter, so "1db:x" counts as a file name.
  if (std::isalpha(static_cast<unsigned char>(Database[0])) == 0) return "";
  for (std::size_t n = 1; n < colon; ++n)
    if (!IsSchemeChar(Database[n])) return "";
  // Example: "PG+ssl:host" yields "pg+ssl".
  return Lower(Database.substr(0, colon));
}

std::shared_ptr<const TTableProvider> ProviderOf(const std::string& Database) {
  const std::string scheme = SchemeOf(Database);
  if (auto provider = FindTableProvider(scheme)) return provider;
  // A copy: the loader may set another loader while it runs.
  if (const TProviderLoader loader = Registry().Loader) {
    // The second lookup checks whether the loader registered a provider for this scheme.
    loader(scheme);
    if (auto provider = FindTableProvider(scheme)) return provider;
  }
  if (scheme.empty()) throw rtl::EDatabaseError("No database provider serves file names");
  throw rtl::EDatabaseError("No database provider serves \"" + scheme + ":\" names");
}

std::unique_ptr<TDataSet> OpenTable(const std::string& Database, const std::string& Table,
                                    const TTableOptions& Options) {
  std::unique_ptr<TDataSet> dataSet = ProviderOf(Database)->NewDataSet(Database, Table);
  // The timeout is set before Open, so it is already in place while Open runs.
  if (Options.WaitTimeout) dataSet->SetWaitTimeout(*Options.WaitTimeout);
  dataSet->Open();
  return dataSet;
}

void CreateSoundTable(const std::string& Database, const std::string& Table) {
  ProviderOf(Database)->CreateSoundTable(Database, Table);
}

void CheckDatabase(const std::string& Database) { ProviderOf(Database)->CheckDatabase(Database); }

std::string ShownDatabase(const std::string& Database) {
  // A name with a scheme may carry a password, so on any failure only HiddenDatabaseText is shown
  // for it.
  try {
    return ProviderOf(Database)->ShownName(Database);
  } catch (const std::exception&) {
    // A plain file name holds no password.
    return SchemeOf(Database).empty() ? Database : HiddenDatabaseText;
  }
}

std::string StoreNameOf(const std::string& Database) { return ProviderOf(Database)->StoreName(Database); }

} // namespace sonolog::db
