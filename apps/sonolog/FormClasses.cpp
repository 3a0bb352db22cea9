#include "FormClasses.h"

#include "DatabaseProviders.h"

#include "sonolog/dbrecorder/SonologDb.h"
#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/controls/Button.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/controls/Label.h"
#include "sonolog/platform/controls/Timer.h"
#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/sqlite/SqliteDataSet.h"
#include "sonolog/platform/rtl/ClassRegistry.h"
#include "sonolog/platform/rtl/FormFiles.h"
#include "sonolog/recorder/Sonolog.h"

#include <filesystem>

namespace sonolog {
namespace {

// The platform classes publish nothing of their own, so their form
// properties are described here, from their public accessors.
const rtl::TPropList& FormProperties() {
  static const rtl::TPropList list = [] {
    rtl::TPropList properties = controls::TControl::PublishedProperties();
    properties.push_back(
        gfx::ColorProperty("Color", &controls::TForm::Color, &controls::TForm::SetColor, gfx::clBtnFace));
    return properties;
  }();
  return list;
}

const rtl::TPropList& DataSourceProperties() {
  static const rtl::TPropList list{
      rtl::ClassProperty("DataSet", &db::TDataSource::DataSet, &db::TDataSource::SetDataSet)};
  return list;
}

// The folder of the form file being read (ReadFormOf), against which a
// relative database name is taken; empty outside a read. Forms are read on
// the owner thread alone.
std::filesystem::path FormFolder;

// Name as the form's author meant it: relative to the form file's folder.
// SQLite's own names (":memory:", "file:" URIs) stay as they are.
std::string AgainstFormFolder(const std::string& Name) {
  if (Name.empty() || FormFolder.empty() || Name.starts_with(':') || Name.starts_with("file:")) return Name;
  const std::filesystem::path path(Name);
  return path.is_absolute() ? Name : (FormFolder / path).lexically_normal().string();
}

// Active comes last, so that a form opens the data set once it knows its file
// and table.
const rtl::TPropList& SqliteDataSetProperties() {
  using sonolog::db::sqlite::TSqliteDataSet;
  static const rtl::TPropList list{
      [] {
        rtl::TPropInfo info =
            rtl::StringProperty("DatabaseName", &TSqliteDataSet::DatabaseName, &TSqliteDataSet::SetDatabaseName);
        info.SetStr = [set = info.SetStr](rtl::TObject& Object, const std::string& Name) {
          set(Object, AgainstFormFolder(Name));
        };
        return info;
      }(),
      rtl::StringProperty("TableName", &TSqliteDataSet::TableName, &TSqliteDataSet::SetTableName),
      rtl::BooleanProperty("Active", &db::TDataSet::Active, &db::TDataSet::SetActive),
  };
  return list;
}

template <class C>
rtl::TComponentClass Described(const char* Name, const rtl::TPropList& Properties) {
  return {Name, [](rtl::TComponent* Owner) -> rtl::TComponent* { return new C(Owner); }, &Properties};
}

} // namespace

void RegisterFormClasses() {
  rtl::RegisterClass(Described<controls::TForm>("TForm", FormProperties()));
  rtl::RegisterClass(Described<db::TDataSource>("TDataSource", DataSourceProperties()));
  rtl::RegisterClass(Described<db::sqlite::TSqliteDataSet>("TSqliteDataSet", SqliteDataSetProperties()));
  rtl::RegisterClass(rtl::ComponentClass<controls::TButton>("TButton"));
  rtl::RegisterClass(rtl::ComponentClass<controls::TLabel>("TLabel"));
  rtl::RegisterClass(rtl::ComponentClass<controls::TTimer>("TTimer"));
  rtl::RegisterClass(PostgresDataSetClass());
  rtl::RegisterClass(rtl::ComponentClass<recorder::TSonolog>("TSonolog"));
  rtl::RegisterClass(rtl::ComponentClass<dbrecorder::TSonologDb>("TSonologDb"));
  rtl::RegisterClass(rtl::ComponentClass<meter::Tdbmeter>("Tdbmeter"));
}

rtl::TComponent* ReadFormOf(const std::string& File, const std::string& Text) {
  RegisterFormClasses();
  struct TFolderScope {
    explicit TFolderScope(const std::string& Of) { FormFolder = std::filesystem::path(Of).parent_path(); }
    TFolderScope(const TFolderScope&) = delete;
    TFolderScope& operator=(const TFolderScope&) = delete;
    ~TFolderScope() { FormFolder.clear(); }
  } scope(File);
  return rtl::ReadComponentText(Text, nullptr);
}

} // namespace sonolog
