// What metafiles hold beyond shapes: text in any bytes, header layouts of the writers that made
// them, fonts of no height. Each converts to a well-formed document that draws without warnings.
// The documents are the helper's own, made here by its conversion.

#include "ByteWriter.h"
#include "EmfBuilder.h"
#include "EmfToSvg.h"
#include "MetafileBuilders.h"
#include "MetafileConverter_p.h"
#include "NamedRows.h"
#include "System.h"
#include "WmfBuilder.h"
#include "WmfToSvg.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace metafile_builders;
using platform::EInvalidGraphic;
using platform::metafile::ConvertMetafile;
using platform::metafile::DrawingRequest;
using platform::metafile::MetafileKind;

class MetafileText : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("MINIATURAS_METAFILE_HELPER"); }
};

std::string Svg(const std::string& bytes, MetafileKind kind)
{
    return (
        kind == MetafileKind::Wmf ? platform::metafile::WmfToSvg(bytes) : platform::metafile::EmfToSvg(bytes))
        .svg;
}

// The character data of every <text> element, in document order.
std::vector<std::string> Texts(const std::string& svg)
{
    QXmlStreamReader reader(QByteArray::fromStdString(svg));
    std::vector<std::string> texts;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"text")
            texts.push_back(reader.readElementText(QXmlStreamReader::IncludeChildElements).toStdString());
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return texts;
}

// Qt's warnings while the document is drawn.
std::vector<std::string> WarningsWhileDrawing(const std::string& svg)
{
    static std::vector<std::string>* sink = nullptr;
    std::vector<std::string> warnings;
    sink = &warnings;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
              sink->push_back(text.toStdString());
          });
    {
        QSvgRenderer renderer(QByteArray::fromStdString(svg));
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        renderer.render(&painter);
    }
    qInstallMessageHandler(previous);
    return warnings;
}

struct TextCase {
    const char* name;
    std::string bytes; // as the WMF stores them (Windows-1252)
    std::string shown; // UTF-8
};

using testsupport::PrintTo;

class WmfTextRecord : public MetafileText, public ::testing::WithParamInterface<TextCase> { };

TEST_P(WmfTextRecord, ConvertsToWellFormedText)
{
    const std::string wmf = WmfBuilder({ 2000, 1000 })
                                .Font(-200, "Arial")
                                .TextOut({ 100, 500 }, GetParam().bytes)
                                .Placeable(1440);
    std::string svg;
    try {
        svg = Svg(wmf, MetafileKind::Wmf);
    } catch (const std::runtime_error& error) {
        FAIL() << error.what();
    }
    EXPECT_EQ(Texts(svg), std::vector<std::string> { GetParam().shown });
}

INSTANTIATE_TEST_SUITE_P(Texts, WmfTextRecord,
    ::testing::Values(TextCase { "Plain", "Hello", "Hello" },
        TextCase { "MarkupCharacters", "a<b & c>d \"q\"", "a<b & c>d \"q\"" },
        TextCase { "LatinLetters", "caf\xE9 \xD7 2", "caf\xC3\xA9 \xC3\x97 2" },
        TextCase {
            "Windows1252Punctuation", "\x93quoted\x94 \x80", "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC" },
        TextCase { "ControlCharacters", "bell\x07 escape\x1B", "bell\xEF\xBF\xBD escape\xEF\xBF\xBD" },
        TextCase { "ByteWithoutCharacter", "x\x81y", "x\xEF\xBF\xBDy" }),
    [](const auto& info) { return info.param.name; });

// The <text> element's start tag.
std::string TextTag(const std::string& svg)
{
    const std::size_t start = svg.find("<text");
    return start == std::string::npos ? "" : svg.substr(start, svg.find('>', start) - start);
}

// GDI keeps a context's text alignment and colour in the context SaveDC makes; writers such as
// LibreOffice save the context around every text they draw.
TEST_F(MetafileText, WmfTextInASavedContextKeepsItsAlignmentAndColour)
{
    constexpr std::uint16_t kBaseline = 24;
    constexpr ColorRef kRed = 0x0000FF;
    const auto wmf = [](bool saved) {
        WmfBuilder builder({ 2000, 1000 });
        builder.TextAlign(kBaseline).TextColor(kRed);
        if (saved)
            builder.SaveDc();
        builder.Font(-200, "Arial").TextOut({ 100, 500 }, "Hello");
        if (saved)
            builder.RestoreDc();
        return builder.Placeable(1440);
    };
    const std::string plain = TextTag(Svg(wmf(false), MetafileKind::Wmf));
    const std::string saved = TextTag(Svg(wmf(true), MetafileKind::Wmf));
    EXPECT_NE(plain.find("fill:red"), std::string::npos) << plain;
    EXPECT_EQ(saved, plain);
}

// A bitmap lands where its record puts it: LibreOffice writes every picture it exports this way.
TEST_F(MetafileText, WmfBitmapIsDrawnWhereItsRecordPlacesIt)
{
    constexpr ColorRef kBlue = 0xFF0000;
    const std::string wmf
        = WmfBuilder({ 2000, 1000 }).Bitmap({ 1000, 500 }, { 1500, 900 }, kBlue, 4, 3).Placeable(1440);
    // Drawn by the helper at a tenth of the logical units: the bitmap covers (100, 50) to (150, 90).
    const QImage drawn
        = ConvertMetafile(wmf, MetafileKind::Wmf, DrawingRequest { 200, 100, 0, 0, 200, 100 }).pixels;
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, drawn);
    for (const QPoint inside : { QPoint(103, 53), QPoint(125, 70), QPoint(147, 87) })
        EXPECT_EQ(image.pixel(inside), qRgb(0, 0, 255)) << inside.x() << "," << inside.y();
    for (const QPoint outside :
        { QPoint(95, 70), QPoint(155, 70), QPoint(125, 45), QPoint(125, 95), QPoint(20, 20) })
        EXPECT_EQ(image.pixel(outside), qRgb(255, 255, 255)) << outside.x() << "," << outside.y();
}

// The base header (88 bytes) with its description right after it, where the extensions' fields
// (pixel format, OpenGL, size in micrometres) would be: as many writers do.
std::string EmfWithDescriptionAfterBaseHeader(const std::u16string& description)
{
    constexpr std::size_t kBaseHeaderSize = 88;
    const std::string emf = metafile_test::SampleEmf({ 200, 100 }, FrameForPixels({ 200, 100 }));
    ByteWriter text;
    for (const char16_t c : description)
        text.U16(c);
    std::string padded = text.Data();
    padded.resize((padded.size() + 3) / 4 * 4, '\0');
    std::string bytes = emf.substr(0, kBaseHeaderSize) + padded + emf.substr(kEmfHeaderSize);
    ByteWriter patched;
    patched.Bytes(bytes);
    patched.PatchU32(4, static_cast<std::uint32_t>(kBaseHeaderSize + padded.size()));
    patched.PatchU32(kEmfFileSizeFieldOffset, static_cast<std::uint32_t>(bytes.size()));
    patched.PatchU32(60, static_cast<std::uint32_t>(description.size()));
    patched.PatchU32(64, kBaseHeaderSize);
    return patched.Data();
}

TEST_F(MetafileText, EmfWithItsDescriptionAfterTheBaseHeaderConverts)
{
    // Its first characters, read as the pixel format's size and offset, point far outside.
    const std::string emf = EmfWithDescriptionAfterBaseHeader(u"Metafile Company\0Picture\0");
    try {
        EXPECT_GT(ConvertMetafile(emf, MetafileKind::Emf).width, 0);
    } catch (const EInvalidGraphic& error) {
        FAIL() << error.Message();
    }
}

TEST_F(MetafileText, EmfWhosePixelFormatLiesOutsideItsHeaderIsRefused)
{
    std::string emf = metafile_test::SampleEmf({ 200, 100 }, FrameForPixels({ 200, 100 }));
    ByteWriter patched;
    patched.Bytes(emf);
    patched.PatchU32(88, 40); // a 40-byte pixel format ...
    patched.PatchU32(92, 100000); // ... far past the header's end
    try {
        ConvertMetafile(patched.Data(), MetafileKind::Emf);
        ADD_FAILURE() << "converted";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.Message(), "Invalid EMF file: pixel format outside the header");
    }
}

TEST_F(MetafileText, EmfTextInAFontOfNoHeightDrawsAtTheDefaultSizeWithoutWarnings)
{
    const std::string emf = EmfBuilder({ 200, 100 }, FrameForPixels({ 200, 100 }))
                                .TextOut({ 10, 10 }, u"default font")
                                .Font(0, u"Arial")
                                .TextOut({ 10, 40 }, u"height zero")
                                .Font(-20, u"Arial")
                                .TextOut({ 10, 70 }, u"twenty pixels")
                                .Bytes();
    const std::string svg = Svg(emf, MetafileKind::Emf);
    EXPECT_EQ(Texts(svg).size(), 3u);
    EXPECT_EQ(svg.find("font-size=\"0"), std::string::npos);
    EXPECT_EQ(svg.find("font-size=\"-"), std::string::npos);
    EXPECT_EQ(WarningsWhileDrawing(svg), std::vector<std::string> {});
}

} // namespace
