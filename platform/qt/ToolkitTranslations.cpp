/*
 * Keeps at most one Qt translator installed in the application and swaps it when the language
 * changes. A language index becomes a locale name, which picks the file to load from the toolkit's
 * own folder. The old translator goes before the new file is tried, so a failed load ends in the
 * built-in texts, not in the previous language.
 */
#include "platform/qt/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <array>
#include <memory>

namespace Tessaryn::QtKit {

namespace {

// The translator installed now (owned here; the application keeps only a pointer to it).
std::unique_ptr<QTranslator>& Installed()
{
    static std::unique_ptr<QTranslator> installed;
    return installed;
}

}  // namespace

std::string ToolkitLocaleName(int languageIndex)
{
    // Index 3 gives "de"; -1 and 5 both fall back to entry 0.
    static const std::array<const char*, 5> names = {"zh_CN", "en", "es", "de", "it"};
    return languageIndex >= 0 && languageIndex < int(names.size()) ? names[std::size_t(languageIndex)] : names[0];
}

std::string ToolkitTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
}

bool InstallToolkitTranslations(const std::string& locale)
{
    if (std::unique_ptr<QTranslator>& old = Installed()) {
        // Taken out first, since the application still points at the object that reset() deletes.
        QCoreApplication::removeTranslator(old.get());
        old.reset();
    }
    if (locale.empty() || locale == "en")
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromStdString("qtbase_" + locale), QString::fromStdString(ToolkitTranslationsFolder())))
        return false;
    QCoreApplication::installTranslator(translator.get());
    Installed() = std::move(translator);
    return true;
}

}  // namespace Tessaryn::QtKit
