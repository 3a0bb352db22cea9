// A sound recorder in GTK 4: a level meter fed by the level readings,
// Record, Stop, Play and Pause, the input device to record from, the time
// recorded, Save and Open through GTK's file chooser, and the takes kept in
// a SQLite table (takes.db, or the file named on the command line) through
// TSonologDb and a TDataSource. The components' message loop runs in GLib's.
// The devices: the sound server, or the simulated ones with
// SONOLOG_DEVICE=virtual.
//
// For a test that drives it: with SONOLOG_EXAMPLE_LAYOUT=FILE it writes the
// centre of each button ("record X Y", in the window's pixels) once it is
// shown, and with SONOLOG_EXAMPLE_SCREENSHOT=FILE.png a picture of the
// window each time a take is listed.
#include <sonolog/sonolog.h>
#include <sonolog/toolkits/glib/MessageLoopSource.h>
#include <sonolog/toolkits/gtk/MeterArea.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace sonolog;

namespace {

class TRecorderWindow {
public:
  // OpenTakes opens the data set and recovers the journals before the recorder is bound to it. The
  // recorder's done events then post each take and refresh the list and the buttons.
  TRecorderWindow(GtkApplication* Application, const std::string& Database)
    : FWindow(gtk_application_window_new(Application)) {
    gtk_window_set_title(GTK_WINDOW(FWindow), "Sonolog recorder");
    OpenTakes(Database);
    FRecorder.SetDatasource(&FSource);
    FRecorder.SetFieldName("sound");
    // Each take is journalled until it is posted: a crash loses at most a second.
    FRecorder.SetJournalFolder(Database + ".journals");
    meter::ShowDbfsScale(FMeter.Meter());
    FRecorder.SetOnLevel([this](rtl::TObject*) { ShowLevel(); });
    FRecorder.SetOnRecordingDone([this](rtl::TObject*) { StoreTake(); });
    FRecorder.SetOnPlayingDone([this](rtl::TObject*) { UpdateButtons(); });

    GtkStringList* names = gtk_string_list_new(nullptr);
    // FInputIds is filled in the same order as the drop-down, so the item at index n records from
    // FInputIds[n].
    for (const mm::TWaveDeviceInfo& device : mm::WaveDevices(mm::TWaveDirection::wdIn)) {
      gtk_string_list_append(names, device.Name.c_str());
      FInputIds.push_back(device.Id);
    }
    FInputs = gtk_drop_down_new(G_LIST_MODEL(names), nullptr);
    gtk_widget_set_size_request(FMeter.Widget(), 320, 24);
    FElapsed = gtk_label_new("0:00.0");
    gtk_widget_set_halign(FElapsed, GTK_ALIGN_START);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // The signals hold the actions' addresses: the list never grows after this.
    FActions.reserve(6);
    const std::pair<const char*, void (TRecorderWindow::*)()> actions[] = {
        {"Record", &TRecorderWindow::Record}, {"Stop", &TRecorderWindow::Stop},  {"Play", &TRecorderWindow::Play},
        {"Pause", &TRecorderWindow::Pause},   {"Save…", &TRecorderWindow::Save}, {"Open…", &TRecorderWindow::Open}};
    for (const auto& [label, action] : actions) {
      GtkWidget* button = gtk_button_new_with_label(label);
      FActions.push_back({this, action});
      // The unary + turns the captureless lambda into a plain function pointer that GLib can call,
      // and the TAction passed as data says which window and member function to call.
      g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer Action) {
                         auto* call = static_cast<TAction*>(Action);
                         (call->Window->*call->Method)();
                       }),
                       &FActions.back());
      gtk_box_append(GTK_BOX(buttons), button);
      FButtons.push_back(button);
    }
    FList = gtk_list_box_new();
    gtk_widget_set_vexpand(FList, TRUE);
    g_signal_connect(FList, "row-selected", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* Row, gpointer Self) {
                       // GTK sends a null row when the selection is cleared, and nothing is shown
                       // then.
                       if (Row != nullptr)
                         static_cast<TRecorderWindow*>(Self)->ShowTake(gtk_list_box_row_get_index(Row));
                     }),
                     this);

    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    // The parts appear from top to bottom in this order.
    for (GtkWidget* part : {FInputs, FMeter.Widget(), FElapsed, buttons, FList}) gtk_box_append(GTK_BOX(layout), part);
    gtk_widget_set_margin_start(layout, 8);
    gtk_widget_set_margin_end(layout, 8);
    gtk_widget_set_margin_top(layout, 8);
    gtk_widget_set_margin_bottom(layout, 8);
    gtk_window_set_child(GTK_WINDOW(FWindow), layout);
    gtk_window_set_default_size(GTK_WINDOW(FWindow), 520, 320);
    // ListTakes selects the last row, and ShowTake ignores that selection while FListing is set.
    ListTakes();
    UpdateButtons();
  }

  GtkWidget* Window() const { return FWindow; }

  // The buttons' centres, for a test that clicks them; false while the
  // window is not laid out yet.
  bool WriteLayout(const std::string& File) const {
    // Only the first four buttons are written; Save and Open are left out.
    const char* names[] = {"record", "stop", "play", "pause"};
    std::vector<graphene_point_t> centres;
    for (int n = 0; n < 4; ++n) {
      // A width of zero means the buttons have not been laid out yet, so false is returned and the
      // 50 ms timeout in main tries again.
      if (gtk_widget_get_width(FButtons[n]) == 0) return false;
      const graphene_point_t middle{float(gtk_widget_get_width(FButtons[n])) / 2,
                                    float(gtk_widget_get_height(FButtons[n])) / 2};
      graphene_point_t centre{};
      // The button's own middle point is converted into the window's coordinates, which are
      // truncated to whole pixels when written.
      if (!gtk_widget_compute_point(FButtons[n], FWindow, &middle, &centre)) return false;
      centres.push_back(centre);
    }
    std::ofstream out(File);
    for (int n = 0; n < 4; ++n) out << names[n] << " " << int(centres[n].x) << " " << int(centres[n].y) << "\n";
    return true;
  }

private:
  // TAction pairs the window with a member function so one static callback can serve every button.
  struct TAction {
    TRecorderWindow* Window;
    void (TRecorderWindow::*Method)();
  };

  void OpenTakes(const std::string& Database) {
    // The temporary database object creates the file and the table if they are missing, and it is
    // released before the data set opens the same file.
    db::sqlite::TSqliteDatabase(Database, db::sqlite::TOpenMode::omCreate)
        .Execute("CREATE TABLE IF NOT EXISTS takes(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
    FTakes.SetDatabaseName(Database);
    FTakes.SetTableName("takes");
    FTakes.Open();
    FSource.SetDataSet(&FTakes);
    // What earlier runs left unposted (a crash, a failed post) goes in first.
    dbrecorder::RecoverJournals(FTakes, recorder::RecoveryPlaces({Database + ".journals"}));
  }

  void Record() {
    const guint input = gtk_drop_down_get_selected(GTK_DROP_DOWN(FInputs));
    // A drop-down with nothing selected gives an index past the list, and then the recorder keeps
    // its current input.
    if (input < FInputIds.size()) FRecorder.SetInputDevice(FInputIds[input]);
    FTakes.Append();
    // The name counts on from RecordCount(): with 3 records the new take is called "take 4".
    FTakes.FieldByName("name").SetAsString("take " + std::to_string(FTakes.RecordCount() + 1));
    FBallistics = meter::TLevelBallistics();
    FElapsedSeconds = 0;
    // If recording does not start, the appended record is cancelled so no empty take is left.
    if (!FRecorder.RecordWave()) FTakes.Cancel();
    UpdateButtons();
  }

  // The buttons are not updated here: the recording-done or playing-done event does that once the
  // stop has taken effect.
  void Stop() { FRecorder.Stop(); }

  void Play() {
    // A paused playback resumes where it stopped, and its elapsed time keeps counting; otherwise
    // the clock restarts from 0 with a new playback.
    if (FRecorder.Paused()) {
      FRecorder.Restart();
    } else {
      FElapsedSeconds = 0;
      FRecorder.Play();
    }
    UpdateButtons();
  }

  void Pause() {
    FRecorder.Pause();
    UpdateButtons();
  }

  void StoreTake() {
    try {
      // A take that cannot be posted is reported with the exception's text, and the list and
      // buttons are refreshed either way.
      FRecorder.PostTake();
    } catch (const recorder::ETakeNotStored& e) {
      app::ShowMessage(e.Message());
    }
    ListTakes();
    UpdateButtons();
    Snapshot();
  }

  // The picture is taken once the window has painted the take's row: after
  // the next frame's paint.
  void Snapshot() {
    // Pictures are written only when the environment variable names a file.
    if (std::getenv("SONOLOG_EXAMPLE_SCREENSHOT") == nullptr) return;
    g_signal_connect(gtk_widget_get_frame_clock(FWindow), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock* Clock, gpointer Window) {
                       // The handler disconnects itself, so each take gives one picture.
                       g_signal_handlers_disconnect_by_data(Clock, Window);
                       WritePicture(GTK_WIDGET(Window), std::getenv("SONOLOG_EXAMPLE_SCREENSHOT"));
                     }),
                     FWindow);
    // Queuing a draw makes sure a frame is painted, so after-paint is emitted.
    gtk_widget_queue_draw(FWindow);
  }

  // The window as GTK draws it, rendered through cairo into a PNG file.
  static void WritePicture(GtkWidget* Window, const char* File) {
    const int width = gtk_widget_get_width(Window);
    const int height = gtk_widget_get_height(Window);
    // The widget's paintable is snapshotted at its current size into a render node, which is drawn
    // onto an ARGB32 cairo surface; if the node is null, the PNG stays blank. Each object created
    // here is released.
    GdkPaintable* paintable = gtk_widget_paintable_new(Window);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cairo = cairo_create(surface);
    if (node != nullptr) gsk_render_node_draw(node, cairo);
    cairo_destroy(cairo);
    cairo_surface_write_to_png(surface, File);
    cairo_surface_destroy(surface);
    if (node != nullptr) gsk_render_node_unref(node);
    g_object_unref(paintable);
  }

  void ShowLevel() {
    const recorder::TLevelReading& reading = FRecorder.Level();
    // The ballistics smooth the peak readings into the meter position; Record resets them so a new
    // take starts from rest.
    FBallistics.Feed(reading.LoudestPeakDb(), reading.Seconds);
    FMeter.Meter().setposition(FBallistics.Position());
    // Each reading is of one buffer: their times add up to the time recorded or played.
    FElapsedSeconds += reading.Seconds;
    gtk_label_set_text(GTK_LABEL(FElapsed), recorder::ClockText(FElapsedSeconds).c_str());
  }

  // GTK's file chooser, for a file to save the take into or to open.
  void Choose(GtkFileChooserAction Action, const char* Title, void (TRecorderWindow::*Chosen)(const std::string&)) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(Title, GTK_WINDOW(FWindow), Action, nullptr, nullptr);
    if (Action == GTK_FILE_CHOOSER_ACTION_SAVE)
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "take.wav");
    // The chosen action is kept in FChosen, because the response callback only receives the
    // window.
    FChosen = Chosen;
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* Dialog, int Response, gpointer Self) {
                       auto* self = static_cast<TRecorderWindow*>(Self);
                       if (Response == GTK_RESPONSE_ACCEPT) {
                         GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(Dialog));
                         // A file with no local path gives null, and then nothing is called.
                         if (char* path = g_file_get_path(file)) {
                           (self->*(self->FChosen))(path);
                           g_free(path);
                         }
                         g_object_unref(file);
                       }
                       // The dialog is released on every response, accepted or not, which balances
                       // the reference from gtk_file_chooser_native_new.
                       g_object_unref(Dialog);
                     }),
                     this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

  void Save() { Choose(GTK_FILE_CHOOSER_ACTION_SAVE, "Save the take", &TRecorderWindow::SaveTo); }
  void Open() { Choose(GTK_FILE_CHOOSER_ACTION_OPEN, "Open a WAV file", &TRecorderWindow::OpenFrom); }

  void SaveTo(const std::string& File) { FRecorder.SaveToFile(File); }

  void OpenFrom(const std::string& File) {
    FTakes.Append();
    // The name is what follows the last '/': "a/b.wav" gives "b.wav", and with no '/' npos + 1
    // wraps to 0, so the whole name is used.
    FTakes.FieldByName("name").SetAsString(File.substr(File.find_last_of('/') + 1));
    FRecorder.LoadFromFile(File);
    // The file is loaded while the appended record is being inserted, and Post stores it.
    FTakes.Post();
    ListTakes();
    UpdateButtons();
  }

  void ListTakes() {
    // FListing stops the row-selected handler from moving the data set while rows are removed,
    // added and selected.
    FListing = true;
    while (GtkWidget* row = gtk_widget_get_first_child(FList)) gtk_list_box_remove(GTK_LIST_BOX(FList), row);
    // The walk moves the data set's cursor, and it is put back on the last record, whose row is
    // then selected.
    for (FTakes.First(); !FTakes.Eof(); FTakes.Next()) {
      const std::string text = FTakes.FieldByName("id").AsString() + "  " + FTakes.FieldByName("name").AsString();
      GtkWidget* label = gtk_label_new(text.c_str());
      gtk_widget_set_halign(label, GTK_ALIGN_START);
      gtk_list_box_append(GTK_LIST_BOX(FList), label);
    }
    if (FTakes.RecordCount() > 0) {
      FTakes.Last();
      gtk_list_box_select_row(GTK_LIST_BOX(FList),
                              gtk_list_box_get_row_at_index(GTK_LIST_BOX(FList), FTakes.RecordCount() - 1));
    }
    FListing = false;
  }

  void ShowTake(int Row) {
    // While recording, a click on a row does not move the record the take is being recorded into.
    if (FListing || FRecorder.Recording()) return;
    FTakes.First();
    // Row n is reached by First then MoveBy(n), so the list rows must be in the order ListTakes
    // walked the data set.
    FTakes.MoveBy(Row);
    UpdateButtons();
  }

  void UpdateButtons() {
    const bool busy = FRecorder.Recording() || FRecorder.Playing();
    // The flags are in the order the buttons were made: Record, Stop, Play, Pause, Save, Open.
    // Play is allowed when idle, or when paused, and only with a valid sound.
    const bool enabled[] = {!busy,
                            busy,
                            (!busy || FRecorder.Paused()) && FRecorder.SoundValid(),
                            FRecorder.Playing() && !FRecorder.Paused(),
                            !busy && FRecorder.SoundValid(),
                            !busy};
    for (std::size_t n = 0; n < FButtons.size(); ++n) gtk_widget_set_sensitive(FButtons[n], enabled[n]);
    // The input cannot be changed while recording or playing.
    gtk_widget_set_sensitive(FInputs, !busy);
  }

  // Members are destroyed in reverse order, so the recorder goes before the source and the source
  // before the data set it is bound to.
  GtkWidget* FWindow;
  db::sqlite::TSqliteDataSet FTakes{nullptr};
  db::TDataSource FSource{nullptr};
  dbrecorder::TSonologDb FRecorder{nullptr};
  meter::TLevelBallistics FBallistics;
  double FElapsedSeconds = 0;
  sonolog::gtk::TMeterArea FMeter;
  GtkWidget* FInputs = nullptr;
  std::vector<std::string> FInputIds;
  GtkWidget* FElapsed = nullptr;
  std::vector<GtkWidget*> FButtons;
  std::vector<TAction> FActions;
  GtkWidget* FList = nullptr;
  // Set only while ListTakes rebuilds the list.
  bool FListing = false;
  void (TRecorderWindow::*FChosen)(const std::string&) = nullptr;
};

} // namespace

int main(int argc, char** argv) {
  // The components' message loop is attached to GLib's default context before GTK runs, so their
  // messages are handled during g_application_run.
  GSource* loop = sonolog::glib::AttachMessageLoop(nullptr);
  // NON_UNIQUE lets several instances run at once, each with its own database.
  GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  const std::string database = argc > 1 ? argv[1] : "takes.db";
  std::unique_ptr<TRecorderWindow> window;
  // The presenter captures the window by reference, so messages shown before the window exists get
  // no parent.
  app::SetMessagePresenter([&window](const std::string& Text) {
    GtkWidget* alert = gtk_message_dialog_new(window ? GTK_WINDOW(window->Window()) : nullptr, GTK_DIALOG_MODAL,
                                              GTK_MESSAGE_WARNING, GTK_BUTTONS_CLOSE, "%s", Text.c_str());
    // The alert destroys itself on any response.
    g_signal_connect(alert, "response", G_CALLBACK(gtk_window_destroy), nullptr);
    gtk_window_present(GTK_WINDOW(alert));
  });
  // TStart points at main's locals, which outlive g_application_run and so every activate
  // callback.
  struct TStart {
    std::unique_ptr<TRecorderWindow>* Window;
    const std::string* Database;
  } start{&window, &database};
  g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* Application, gpointer Start) {
                     auto* begin = static_cast<TStart*>(Start);
                     *begin->Window = std::make_unique<TRecorderWindow>(Application, *begin->Database);
                     gtk_window_present(GTK_WINDOW((*begin->Window)->Window()));
                     if (std::getenv("SONOLOG_EXAMPLE_LAYOUT") == nullptr) return;
                     // Written once the window is laid out.
                     g_timeout_add(
                         50,
                         +[](gpointer Window) -> gboolean {
                           const auto* shown = static_cast<TRecorderWindow*>(Window);
                           return shown->WriteLayout(std::getenv("SONOLOG_EXAMPLE_LAYOUT")) ? G_SOURCE_REMOVE
                                                                                            : G_SOURCE_CONTINUE;
                         },
                         begin->Window->get());
                   }),
                   &start);
  // GTK would read the command line's arguments as files to open.
  char* name[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(application), 1, name);
  // The window, its recorder and its data set go while GTK and the attached loop still exist; the
  // loop is destroyed last.
  window.reset();
  g_object_unref(application);
  g_source_destroy(loop);
  g_source_unref(loop);
  return status;
}
