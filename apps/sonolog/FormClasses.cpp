#include "FormClasses.h"

#include "PostgresServer.h"

#include "sonolog/dbrecorder/SonologDb.h"
#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/controls/Button.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/controls/Label.h"
#include "sonolog/platform/controls/Timer.h"
#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/sqlite/SqliteDataSet.h"
#include "sonolog/platform/rtl/ClassRegistry.h"
#include "sonolog/recorder/Sonolog.h"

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

// Active comes last, so that a form opens the data set once it knows its file
// and table.
const rtl::TPropList& SqliteDataSetProperties() {
  using sonolog::db::sqlite::TSqliteDataSet;
  static const rtl::TPropList list{
      rtl::StringProperty("DatabaseName", &TSqliteDataSet::DatabaseName, &TSqliteDataSet::SetDatabaseName),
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

} // namespace sonolog
