// A German resource module for the package: it carries only the texts.
extern "C" const char DESCRIPTION[] = "Sonolog: Tonaufnahme-, datensensitive Tonaufnahme- und Pegelanzeige-Komponenten";
