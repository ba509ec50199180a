#include "IccProfile_p.h"

#include <QByteArray>
#include <QLoggingCategory>

namespace platform::codecs {

namespace {

QLoggingCategory::CategoryFilter previousFilter = nullptr;

// Qt's profile reader warns of every profile it refuses; other categories are left as they were.
void QuietProfileWarnings(QLoggingCategory* category)
{
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.gui.icc") == 0)
        category->setEnabled(QtWarningMsg, false);
}

void InstallQuietProfileWarnings()
{
    static const bool installed = [] {
        previousFilter = QLoggingCategory::installFilter(QuietProfileWarnings);
        return true;
    }();
    (void)installed;
}

} // namespace

QColorSpace ColourSpaceOfProfile(std::string_view profile)
{
    if (profile.size() > kMaxProfileBytes)
        return {};
    InstallQuietProfileWarnings();
    return QColorSpace::fromIccProfile(QByteArray(profile.data(), static_cast<qsizetype>(profile.size())));
}

} // namespace platform::codecs
