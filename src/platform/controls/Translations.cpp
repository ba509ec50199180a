// The program's own texts and Qt's, in the user's language.

#include "Forms.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

// The catalogue's resource is registered by name: a static link of the library would otherwise
// drop it, nothing else referring to it.
static void InitTranslationResources()
{
    Q_INIT_RESOURCE(platform_translations);
}

namespace platform {

namespace {

struct Installed {
    std::unique_ptr<QTranslator> qt;
    std::unique_ptr<QTranslator> own;
};

// Qt doesn't own installed translators, so they are held here from one LoadTranslations call to
// the next.
Installed& InstalledTranslators()
{
    static Installed installed;
    return installed;
}

// Installs the catalogue for the locale's language, when it loads, in place of the one held.
void Install(
    std::unique_ptr<QTranslator>& held, const QLocale& locale, const QString& name, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, name, "_", folder))
        return;
    QCoreApplication::installTranslator(translator.get());
    held = std::move(translator);
}

} // namespace

void TApplication::LoadTranslations(const String& LocaleName)
{
    Installed& installed = InstalledTranslators();
    for (auto* translator : { &installed.qt, &installed.own })
        if (*translator) {
            QCoreApplication::removeTranslator(translator->get());
            translator->reset();
        }
    const QLocale locale
        = LocaleName.empty() ? QLocale::system() : QLocale(QString::fromStdString(LocaleName));
    Install(installed.qt, locale, "qt", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The program's own catalogue is built into the library.
    InitTranslationResources();
    Install(installed.own, locale, "miniaturas", ":/miniaturas/translations");
}

} // namespace platform
