/*
 * Hands each trace line to the installed sink, if there is one, and separately to the logging
 * category, and answers metric queries with fixed values. The trace functions share the sink
 * through one function-local static.
 */
#include "WinApi_p.h"

#include <QLoggingCategory>

namespace platform {

Q_LOGGING_CATEGORY(lcTrace, "miniaturas.trace", QtInfoMsg)

namespace {
TDebugSink& Sink()
{
    static TDebugSink sink;
    return sink;
}
} // namespace

void OutputDebugString(const String& OutputString)
{
    if (Sink())
        Sink()(OutputString);
    qCDebug(lcTrace).noquote() << QString::fromStdString(OutputString);
}

bool DebugOutputWanted()
{
    return Sink() || lcTrace().isDebugEnabled();
}

TDebugSink SetDebugOutputSink(TDebugSink Sink)
{
    TDebugSink previous = std::move(platform::Sink());
    // The parameter hides the function of the same name, hence the qualified call.
    platform::Sink() = std::move(Sink);
    return previous;
}

int GetSystemMetrics(int Index)
{
    // The classic scroll-bar thickness; the scroll box sizes its bars with it.
    switch (Index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    default:
        return 0;
    }
}

} // namespace platform
