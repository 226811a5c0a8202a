#include "host_api.h"
#include "message_box.h"
#include "reaper_bridge.h"

#include <ios>
#include <new>

namespace
{
// The C++ runtime flushes its standard streams (which the extension never writes to) when the last
// of its stream initialisers is destroyed, at unload, and that flush makes the calling thread's
// exception state: an allocation the runtime ends the process on when it fails (measured: the last
// allocation of a session made to fail ended the host at its exit). One initialiser that is never
// destroyed, in static storage, keeps that flush from happening.
alignas(std::ios_base::Init) unsigned char streamsKeeper[sizeof(std::ios_base::Init)];
const std::ios_base::Init* const streamsKept = new (streamsKeeper) std::ios_base::Init;

void showIncompatibleMessage()
{
    showNativeMessageBox(
        juce::translate("Incompatible"),
        juce::translate("The version of the Vantorel extension you have installed is incompatible "
                        "with your version of REAPER. You probably have a REAPER version less than "
                        "v5 installed.\r\nPlease install the latest version of REAPER from "
                        "https://www.reaper.fm."));
}
} // namespace

namespace
{
int enter(reaper_plugin_info_t* rec)
{
    if (rec == nullptr)
    {
        ReaperBridge::deleteInstance();
        return 0;
    }
    if (rec->caller_version != REAPER_PLUGIN_VERSION)
        return 0;
    if (rec->GetFunc == nullptr)
        return 0;

    if (REAPERAPI_LoadAPI(rec->GetFunc) != 0 || !bindHostApiInCheckOrder(rec->GetFunc))
    {
        showIncompatibleMessage();
        return 0;
    }
    bindOptionalHostApi(rec->GetFunc);

    ReaperBridge::getInstance();
    return 1;
}
} // namespace

// Nothing thrown inside the extension may reach the host, whose process would end: a load that
// fails so (no memory) declines, as a load the host cannot serve does.
extern "C" __declspec(dllexport) int ReaperPluginEntry(HINSTANCE, reaper_plugin_info_t* rec)
{
    try
    {
        return enter(rec);
    }
    catch (...)
    {
        return 0;
    }
}
