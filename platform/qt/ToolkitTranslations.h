#pragma once
// The toolkit's own dialogs (file dialogs, the colour dialog, the buttons of message boxes, the
// print dialog) speak the program's language: their texts come from the distribution's Qt
// translations (qtbase_<locale>.qm in Qt's translations folder; Debian's qt6-translations-l10n).
#include <string>

namespace Tessaryn::QtKit {

// The toolkit's locale name for a language index of the language table: 0 Chinese ("zh_CN"),
// 1 English ("en"), 2 Spanish ("es"), 3 German ("de"), 4 Italian ("it"); any other index is
// Chinese, as for the language table itself.
std::string ToolkitLocaleName(int languageIndex);

// The folder the toolkit's translation files are read from.
std::string ToolkitTranslationsFolder();

// GUI thread, once the application object exists. Replaces the toolkit's texts by those of the
// locale; "en" (or an empty name) goes back to the toolkit's built-in English texts. False when
// the locale's translation file is missing or unreadable: the toolkit's dialogs then stay English.
bool InstallToolkitTranslations(const std::string& locale);

}  // namespace Tessaryn::QtKit
