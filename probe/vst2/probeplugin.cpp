#include "probeplugin.h"

#include "banlist.h"
#include "hostcallback.h"
#include "vst2abi.h"
#include "vst2details.h"

#include "contract/lines.h"
#include "contract/outcome.h"
#include "probe/loadedlibrary.h"
#include "probe/pathcheck.h"
#include "probe/untrustedtext.h"

#include <QDebug>
#include <QFileInfo>

namespace {

using Vst2::dispatch;

constexpr int kTextBufferSize = 256;

struct TextBuffer
{
    char bytes[kTextBufferSize] = {};

    // Plug-ins may fill the buffer without a terminating zero: never look
    // past its end. Latin-1, as the helper has always stored names.
    QString text() const { return untrustedField(bytes, TextEncoding::Latin1); }
};

Vst2::EntryPoint resolveEntryPoint(const LoadedLibrary &library)
{
    const auto entry = library.function<Vst2::EntryPoint>("VSTPluginMain");
    return entry ? entry : library.function<Vst2::EntryPoint>("main");
}

struct Names
{
    QString name;
    QString vendor;
    QString product;
};

// The three names, asked in the order hosts ask them.
Names askNames(Vst2::AEffect *effect)
{
    TextBuffer effectName;
    TextBuffer vendor;
    TextBuffer product;
    dispatch(effect, Vst2::effGetEffectName, effectName.bytes);
    dispatch(effect, Vst2::effGetVendorString, vendor.bytes);
    dispatch(effect, Vst2::effGetProductString, product.bytes);
    return {effectName.text(), vendor.text(), product.text()};
}

void inspectInstrument(Vst2::AEffect *effect, const QString &path, PluginInfo &info, Vst2Details *details,
                       const Vst2Read &read)
{
    // Instruments are not asked for names, but they are opened and closed:
    // some start worker threads with the instance and stop them only in
    // effClose, and unloading the library under a running thread crashes.
    dispatch(effect, Vst2::effOpen);
    info.instrument = true;
    info.pluginfn = path;
    info.name = QFileInfo(path).fileName();
    info.type = QStringLiteral("VST");
    info.inchans = effect->numInputs;
    info.outchans = effect->numOutputs;
    if (details) {
        *details = askDetails(effect);
        // What was read stands, should the names be the instrument's end.
        if (read)
            read(info, *details);
        // For a describing scan only: the names an instrument gives when
        // asked as effects are.
        const Names names = askNames(effect);
        details->name = names.name;
        details->vendor = names.vendor;
        details->product = names.product;
        details->named = true;
    }
    dispatch(effect, Vst2::effClose);
}

void inspectEffect(Vst2::AEffect *effect, const QString &path, PluginInfo &info, Vst2Details *details)
{
    dispatch(effect, Vst2::effOpen);

    const Names names = askNames(effect);
    QString name = names.name;
    if (name.isEmpty())
        name = names.product;
    if (name.isEmpty())
        name = QFileInfo(path).baseName();

    info.pluginfn = path;
    info.name = name;
    info.type = QStringLiteral("VST");
    info.vendor = names.vendor;
    // Channel counts may only be settled once the effect is open.
    info.inchans = effect->numInputs;
    info.outchans = effect->numOutputs;
    if (details)
        *details = askDetails(effect);

    dispatch(effect, Vst2::effClose);
}

} // namespace

PluginInfo probeLibrary(QString path, Vst2Details *details, const Vst2Read &read)
{
    PluginInfo info;

    if (!bannedEntryIn(path).isEmpty()) {
        qDebug().noquote() << quoted(path) << banLineText();
        return info;
    }

    // Only a regular file is opened for loading.
    if (checkPath(path, PathKind::File) != OutcomeOk)
        return info;

    LoadedLibrary library(path);
    if (library.isLoaded()) {
        if (const Vst2::EntryPoint entry = resolveEntryPoint(library)) {
            if (Vst2::AEffect *effect = entry(hostCallback)) {
                if (effect->flags & Vst2::effFlagsIsSynth)
                    inspectInstrument(effect, path, info, details, read);
                else
                    inspectEffect(effect, path, info, details);
            }
        }
    }
    library.unload();
    return info;
}
