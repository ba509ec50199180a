// The real boxes and dialogs the dialog service makes, answered from a timer as a user would, in
// the language loaded for a locale.

#include "Dialogs.h"
#include "Forms.h"
#include "Graphics.h"
#include "TestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

class NativeDialogs : public ::testing::Test {
protected:
    ~NativeDialogs() override { Application->LoadTranslations("C"); }

    // Answers the next modal window once it is open.
    static void WhenModalOpens(std::function<void(QWidget*)> answer)
    {
        auto* poll = new QTimer();
        QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                poll->stop();
                poll->deleteLater();
                answer(modal);
            }
        });
        poll->start(10);
    }
};

TEST_F(NativeDialogs, ASpanishLocaleTranslatesQtsTextsAndEnglishComesBack)
{
    Application->LoadTranslations("es_ES");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), "Abrir");
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Size"), "Tamaño");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
    Application->LoadTranslations("C");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), "Open");
}

TEST_F(NativeDialogs, TheMessageBoxSpeaksTheLoadedLanguage)
{
    struct Case {
        const char* locale;
        TMsgDlgType kind;
        const char* title;
        const char* button;
    };
    for (const Case c : { Case { "es_ES", mtWarning, "Advertencia", "Aceptar" },
             Case { "es_ES", mtInformation, "Información", "Aceptar" },
             Case { "C", mtWarning, "Warning", "OK" } }) {
        SCOPED_TRACE(c.locale + std::string(" ") + c.title);
        Application->LoadTranslations(c.locale);
        QString title, button;
        WhenModalOpens([&](QWidget* box) {
            title = box->windowTitle();
            const auto buttons = box->findChildren<QAbstractButton*>();
            ASSERT_EQ(buttons.size(), 1);
            button = buttons.first()->text().remove('&');
            buttons.first()->click();
        });
        EXPECT_EQ(MessageDlg("No hay ninguna imagen seleccionada.", c.kind, mbOK, 0), mrOk);
        EXPECT_EQ(title.toStdString(), c.title);
        EXPECT_EQ(button.toStdString(), c.button);
    }
}

// In Spanish, with a picture of 255 KiB: the filters name their masks once and the size and type
// columns show their texts whole.
TEST_F(NativeDialogs, TheFileDialogSpeaksSpanishNamesEachFilterOnceAndShowsItsColumnsWhole)
{
    testsupport::TempDir dir;
    {
        QFile picture(QString::fromStdString(dir.File("imagen.jpg")));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write(QByteArray(255 * 1024 + 100, 'x'));
    }
    Application->LoadTranslations("es_ES");
    // Texts wider than the dialog's own column widths allow for.
    const QFont font = QApplication::font();
    QFont large("DejaVu Sans");
    large.setPixelSize(15);
    QApplication::setFont(large);
    QStringList filters;
    QString typeLabel;
    std::vector<std::pair<int, int>> columns; // the width each column needs, and the one it has
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        if (auto* label = dialog->findChild<QLabel*>("fileTypeLabel"))
            typeLabel = label->text();
        auto* files = dialog->findChild<QTreeView*>("treeView");
        ASSERT_NE(files, nullptr);
        const bool listed = QTest::qWaitFor([&] { return files->model()->rowCount(files->rootIndex()) > 0; });
        QTest::qWait(100); // the model fills in sizes and types after the names
        EXPECT_LE(files->header()->length(), files->viewport()->width()) << "every column shows";
        // A cell shows its text whole when the text and the style's margins on both sides fit.
        const int margins
            = 2 * (files->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, files) + 1);
        const QModelIndex first = files->model()->index(0, 0, files->rootIndex());
        if (listed)
            for (int column = 1; column <= 2; ++column) {
                const QModelIndex cell = first.siblingAtColumn(column);
                const QString text = cell.data().toString();
                EXPECT_FALSE(text.isEmpty()) << column;
                columns.emplace_back(
                    files->fontMetrics().horizontalAdvance(text) + margins, files->columnWidth(column));
            }
        dialog->reject();
    });
    String chosen;
    EXPECT_FALSE(
        DialogService()->OpenFile("Selecciona una imagen", dir.Path(), TPicture::GraphicFilter(), chosen));
    QApplication::setFont(font);

    EXPECT_EQ(typeLabel.toStdString(), "Ficheros de tipo:");
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_TRUE(filters.first().startsWith("Todas (*.jpg *.jpeg")) << filters.first().toStdString();
    for (const QString& filter : filters) {
        EXPECT_EQ(filter.count('('), 1) << filter.toStdString();
        EXPECT_FALSE(filter.contains(';')) << filter.toStdString();
    }
    ASSERT_EQ(columns.size(), 2u) << "the folder was listed";
    for (const auto& [needed, given] : columns)
        EXPECT_LE(needed, given);
}

} // namespace
