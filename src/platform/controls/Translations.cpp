// The platform's own texts and Qt's, in the user's language.

#include "Forms.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <string_view>

namespace platform {

namespace {

struct OwnText {
    std::string_view context, english, spanish;
};

// The captions the message boxes take from their kind.
constexpr OwnText kOwnTexts[] = {
    { "MessageDlg", "Warning", "Advertencia" },
    { "MessageDlg", "Error", "Error" },
    { "MessageDlg", "Information", "Información" },
    { "MessageDlg", "Confirm", "Confirmar" },
};

// Answers for the platform's own contexts; Qt's catalogue answers for Qt's.
class OwnTranslator : public QTranslator {
public:
    // No catalogue is loaded into the base class, so it would report itself empty although the
    // table has texts.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        for (const OwnText& text : kOwnTexts)
            if (text.context == context && text.english == sourceText)
                return QString::fromUtf8(text.spanish.data(), static_cast<qsizetype>(text.spanish.size()));
        // A null string makes Qt ask the next translator and finally use the source text.
        return {};
    }
};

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

} // namespace

// Can be called again to change the language: the earlier translators are removed first, so none
// lingers when the new language has no catalogue. An empty name selects the system's locale.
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
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(locale, "qt", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt.get());
        installed.qt = std::move(qt);
    }
    // Only the language is compared, so es_MX counts as well as es_ES. Qt asks the translator
    // installed last first, so this one comes before Qt's catalogue.
    if (locale.language() == QLocale::Spanish) {
        installed.own = std::make_unique<OwnTranslator>();
        QCoreApplication::installTranslator(installed.own.get());
    }
}

} // namespace platform
