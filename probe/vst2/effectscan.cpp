/* SPDX-License-Identifier: ISC */
#include "effectscan.h"

#include "probe/plaintext.h"

namespace {

using Vst2::dispatch;

constexpr size_t kTextBufferSize = 256;

// Hosts hand out 256 bytes for a name; a plug-in may fill them all
// without a terminating zero: never look past the end.
struct TextBuffer
{
    char bytes[kTextBufferSize] = {};
    std::string text() const { return latin1Text(bytes, sizeof bytes); }
};

Vst2Names askNames(Vst2::AEffect *effect)
{
    TextBuffer name;
    TextBuffer vendor;
    TextBuffer product;
    dispatch(effect, Vst2::effGetEffectName, name.bytes);
    dispatch(effect, Vst2::effGetVendorString, vendor.bytes);
    dispatch(effect, Vst2::effGetProductString, product.bytes);
    return {name.text(), vendor.text(), product.text()};
}

} // namespace

Vst2Answers askEffect(Vst2::AEffect *effect, Vst2Questions questions, const Vst2BeforeNames &beforeNames)
{
    Vst2Answers answers;
    answers.instrument = (effect->flags & Vst2::effFlagsIsSynth) != 0;
    // Instruments are not asked for names here, but they are opened and
    // closed: some start worker threads with the instance and stop them
    // only in effClose, and unloading the library under a running thread crashes.
    dispatch(effect, Vst2::effOpen);
    if (!answers.instrument) {
        answers.names = askNames(effect);
        answers.named = true;
    }
    // Channel counts may only be settled once the effect is open.
    answers.inputs = effect->numInputs;
    answers.outputs = effect->numOutputs;
    if (questions == Vst2Questions::Describing) {
        answers.details = askDetails(effect);
        if (answers.instrument) {
            // What was read stands, should the names be the instrument's end.
            if (beforeNames)
                beforeNames(answers);
            answers.names = askNames(effect);
            answers.named = true;
        }
    }
    dispatch(effect, Vst2::effClose);
    return answers;
}

std::string helperName(const Vst2Answers &answers, const std::string &fileName)
{
    if (answers.instrument)
        return fileName;
    if (!answers.names.name.empty())
        return answers.names.name;
    if (!answers.names.product.empty())
        return answers.names.product;
    return fileName.substr(0, fileName.find('.'));
}

PlainPlugin vst2Plugin(const Vst2Answers &answers, const std::string &file, const std::string &fileName)
{
    PlainPlugin plugin;
    plugin.format = "vst2";
    plugin.name = helperName(answers, fileName);
    if (!answers.instrument)
        plugin.vendor = answers.names.vendor;
    plugin.file = file;
    // VST 2 has no buses beyond the main ones.
    plugin.audioInputs = plugin.audioInputsAll = answers.inputs;
    plugin.audioOutputs = plugin.audioOutputsAll = answers.outputs;
    plugin.index = 0;
    if (answers.instrument)
        plugin.kind = PlainKind::instrument;
    const Vst2Details &details = answers.details;
    if (!details.asked)
        return plugin;
    // 0 is no ID: hosts recall such a plug-in by its file.
    if (details.uniqueID != 0) {
        plugin.id = std::to_string(details.uniqueID);
        plugin.fourcc = fourCharacterCode(details.uniqueID);
    }
    if (answers.instrument && answers.named) {
        // As effects are named: the effect's name, else the product's.
        const std::string &name = answers.names.name.empty() ? answers.names.product : answers.names.name;
        if (!name.empty())
            plugin.name = name;
        plugin.vendor = answers.names.vendor;
    }
    plugin.version = std::to_string(details.version);
    plugin.category = categoryName(details.category);
    plugin.kind = vst2Kind(answers.instrument, details.category);
    const bool instrument = plugin.kind == std::string(PlainKind::instrument);
    plugin.midiInputs = (details.receivesMidi || instrument) ? 1 : 0;
    plugin.midiOutputs = details.sendsMidi ? 1 : 0;
    plugin.editor = (details.flags & Vst2::effFlagsHasEditor) != 0;
    plugin.parameters = details.parameters;
    plugin.programs = details.programs;
    plugin.replacing = details.replacing;
    plugin.savesState = (details.flags & Vst2::effFlagsProgramChunks) != 0;
    if (details.vendorVersion != 0)
        plugin.vendorVersion = int64_t(details.vendorVersion);
    return plugin;
}

PlainFileDescription vst2DescriptionBeforeNames(const Vst2Answers &soFar, const std::string &file,
                                                const std::string &fileName)
{
    PlainFileDescription description;
    description.plugins = {vst2Plugin(soFar, file, fileName)};
    description.note = "named by its file: the scan ended before the instrument's own names were written down";
    return description;
}
