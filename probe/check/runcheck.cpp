/* SPDX-License-Identifier: ISC */
#include "blocktimer.h"
#include "checkedplugin.h"
#include "checkwatch.h"
#include "floatmode.h"
#include "testsignal.h"

#include <algorithm>
#include <vector>

namespace {

// Every block's buffers, made once: no allocation of ours between blocks,
// where the memory in use is watched.
class Buffers
{
public:
    Buffers(int inputs, int outputs)
        : m_inputs(size_t(std::max(inputs, 0)), std::vector<float>(kCheckBlockFrames))
        , m_outputs(size_t(std::max(outputs, 0)), std::vector<float>(kCheckBlockFrames))
    {
        for (auto &channel : m_inputs)
            m_inputPointers.push_back(channel.data());
        for (auto &channel : m_outputs)
            m_outputPointers.push_back(channel.data());
        // Never null, even without channels: plug-ins index them unchecked.
        m_inputPointers.push_back(nullptr);
        m_outputPointers.push_back(nullptr);
    }
    void fill(SignalPhase phase, TestSignal &signal)
    {
        for (auto &channel : m_inputs) {
            if (phase == SignalPhase::Signal)
                signal.fill(channel.data(), kCheckBlockFrames);
            else
                std::fill(channel.begin(), channel.end(), 0.0f);
        }
        // A plug-in that writes nothing must not pass on our last block.
        for (auto &channel : m_outputs)
            std::fill(channel.begin(), channel.end(), 0.0f);
    }
    const float *const *inputs() const { return m_inputPointers.data(); }
    float *const *outputs() { return m_outputPointers.data(); }

private:
    std::vector<std::vector<float>> m_inputs, m_outputs;
    std::vector<const float *> m_inputPointers;
    std::vector<float *> m_outputPointers;
};

class CheckRun
{
public:
    CheckRun(CheckedPlugin &plugin, const CheckProgress &progress)
        : m_plugin(plugin)
        , m_progress(progress)
        , m_watch(false)
    {
    }
    CheckResult run();

private:
    void enter(CheckCall call);
    std::unique_ptr<CheckedInstance> instantiate();
    bool block(CheckedInstance &instance, CheckCall call, SignalPhase phase, const std::vector<CheckNote> &notes);
    bool defaultRun(CheckedInstance &instance);
    bool sweep(CheckedInstance &instance);
    void state(CheckedInstance &first);
    CheckResult stopped(CheckFinding finding, CheckCall call, const std::string &why);

    CheckedPlugin &m_plugin;
    const CheckProgress &m_progress;
    CheckCall m_call = CheckCall::None;
    OutputWatch m_watch;
    BlockTimer m_timer;
    TestSignal m_signal;
    std::unique_ptr<Buffers> m_buffers;
    std::vector<std::unique_ptr<CheckedInstance>> m_instances;
};

void CheckRun::enter(CheckCall call)
{
    if (call == m_call)
        return;
    m_call = call;
    if (m_progress)
        m_progress(call);
}

CheckResult CheckRun::stopped(CheckFinding finding, CheckCall call, const std::string &why)
{
    m_watch.found(finding, call, why);
    return m_watch.verdict(m_timer.cost());
}

std::unique_ptr<CheckedInstance> CheckRun::instantiate()
{
    enter(CheckCall::Instantiate);
    std::string why;
    bool unchecked = false;
    std::unique_ptr<CheckedInstance> instance;
    {
        const FloatModeGuard mode;
        instance = m_plugin.instantiate(&why, &unchecked);
    }
    // A plug-in that scanned but will not be instantiated here cannot be
    // checked; whether that is its fault or the check's, `why` tells.
    if (!instance)
        m_watch.found(CheckFinding::Unchecked, CheckCall::Instantiate,
                      (unchecked ? "cannot be driven: " : "instantiating failed: ") + why);
    return instance;
}

bool CheckRun::block(CheckedInstance &instance, CheckCall call, SignalPhase phase, const std::vector<CheckNote> &notes)
{
    enter(call);
    m_buffers->fill(phase, m_signal);
    std::string why;
    m_timer.start();
    bool processed;
    {
        const FloatModeGuard mode;
        processed = instance.process(m_buffers->inputs(), m_buffers->outputs(), kCheckBlockFrames, notes, &why);
    }
    m_timer.stop(kCheckBlockFrames);
    if (!processed) {
        m_watch.found(CheckFinding::Unchecked, call, why);
        return false;
    }
    m_watch.watchBlock(m_buffers->outputs(), instance.outputChannels(), kCheckBlockFrames, call, phase);
    return true;
}

bool CheckRun::defaultRun(CheckedInstance &instance)
{
    const SignalPlan plan;
    const std::vector<CheckNote> none;
    const std::vector<CheckNote> on = {{0, 60, true, 0.8f}, {0, 64, true, 0.8f}, {0, 67, true, 0.8f}};
    const std::vector<CheckNote> off = {{0, 60, false, 0.0f}, {0, 64, false, 0.0f}, {0, 67, false, 0.0f}};
    const bool notes = instance.takesNotes();
    const int noteOn = plan.silenceBlocks;
    const int noteOff = plan.silenceBlocks + plan.signalBlocks / 2;
    for (int i = 0; i < plan.blocks(); ++i) {
        if (i % 16 == 15)
            m_watch.sampleMemory(memoryInUse());
        const bool noteBlock = notes && (i == noteOn || i == noteOff);
        const std::vector<CheckNote> &events = !noteBlock ? none : i == noteOn ? on : off;
        if (!block(instance, noteBlock ? CheckCall::Notes : CheckCall::Process, plan.phaseOf(i), events))
            return false;
    }
    return true;
}

bool CheckRun::sweep(CheckedInstance &instance)
{
    const std::vector<CheckNote> none;
    const int count = std::min(instance.sweepableParameters(), kSweptParameters);
    for (int index = 0; index < count; ++index) {
        for (const auto bound :
             {CheckedInstance::Bound::Lower, CheckedInstance::Bound::Upper, CheckedInstance::Bound::Default}) {
            enter(CheckCall::Parameter);
            {
                const FloatModeGuard mode;
                instance.setParameter(index, bound);
            }
            if (!block(instance, CheckCall::Parameter, SignalPhase::Signal, none))
                return false;
        }
    }
    return true;
}

void CheckRun::state(CheckedInstance &first)
{
    enter(CheckCall::SaveState);
    std::string why;
    StateSaved saved;
    {
        const FloatModeGuard mode;
        saved = first.saveState(&why);
    }
    if (saved == StateSaved::NoState) {
        if (!why.empty())
            m_watch.note("state not checked: " + why);
        return;
    }
    if (saved == StateSaved::Failed)
        return m_watch.found(CheckFinding::State, CheckCall::SaveState, "saving state failed: " + why);
    auto second = instantiate();
    if (!second)
        return;
    CheckedInstance &loaded = *second;
    m_instances.push_back(std::move(second));
    enter(CheckCall::LoadState);
    bool ok;
    {
        const FloatModeGuard mode;
        ok = loaded.loadStateFrom(first, &why);
    }
    if (!ok)
        return m_watch.found(CheckFinding::State, CheckCall::LoadState, "loading the saved state failed: " + why);
    enter(CheckCall::Activate);
    {
        const FloatModeGuard mode;
        ok = loaded.activate(&why);
    }
    if (!ok)
        return m_watch.found(CheckFinding::State, CheckCall::Activate,
                             "the instance with the loaded state refused to activate: " + why);
    block(loaded, CheckCall::ProcessLoaded, SignalPhase::Signal, {});
    enter(CheckCall::Deactivate);
    const FloatModeGuard mode;
    loaded.deactivate();
}

CheckResult CheckRun::run()
{
    auto first = instantiate();
    if (!first)
        return m_watch.verdict(m_timer.cost());
    CheckedInstance &instance = *first;
    m_instances.push_back(std::move(first));
    m_watch = OutputWatch(instance.inputChannels() > 0 && !m_plugin.isInstrument());
    m_buffers = std::make_unique<Buffers>(instance.inputChannels(), instance.outputChannels());
    enter(CheckCall::Activate);
    std::string why;
    bool active;
    {
        const FloatModeGuard mode;
        active = instance.activate(&why);
    }
    if (!active)
        return stopped(CheckFinding::Unchecked, CheckCall::Activate, "it refused to activate: " + why);
    if (defaultRun(instance) && sweep(instance))
        state(instance);
    enter(CheckCall::Deactivate);
    {
        const FloatModeGuard mode;
        instance.deactivate();
    }
    enter(CheckCall::Destroy);
    {
        const FloatModeGuard mode;
        m_instances.clear();
    }
    return m_watch.verdict(m_timer.cost());
}

} // namespace

CheckResult runCheck(CheckedPlugin &plugin, const CheckProgress &progress)
{
    return CheckRun(plugin, progress).run();
}
