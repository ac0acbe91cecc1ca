/* SPDX-License-Identifier: ISC */
#include "ladspainstance.h"

#include "probe/check/checkresult.h"

#include <algorithm>
#include <cmath>

namespace {

// More ports than any plug-in has; a larger count is not believed.
constexpr unsigned long kMaxPorts = 65536;

float between(float lower, float upper, float share, bool logarithmic)
{
    if (logarithmic && lower > 0 && upper > 0)
        return std::exp(std::log(lower) * (1 - share) + std::log(upper) * share);
    return lower * (1 - share) + upper * share;
}

} // namespace

float ladspaDefault(const LADSPA_PortRangeHint &hint, float rate, float *lower, float *upper)
{
    const LADSPA_PortRangeHintDescriptor hints = hint.HintDescriptor;
    const float scale = LADSPA_IS_HINT_SAMPLE_RATE(hints) ? rate : 1.0f;
    *lower = hint.LowerBound * scale;
    *upper = hint.UpperBound * scale;
    const bool logarithmic = LADSPA_IS_HINT_LOGARITHMIC(hints);
    float value = 0;
    switch (hints & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM:
        value = *lower;
        break;
    case LADSPA_HINT_DEFAULT_LOW:
        value = between(*lower, *upper, 0.25f, logarithmic);
        break;
    case LADSPA_HINT_DEFAULT_MIDDLE:
        value = between(*lower, *upper, 0.5f, logarithmic);
        break;
    case LADSPA_HINT_DEFAULT_HIGH:
        value = between(*lower, *upper, 0.75f, logarithmic);
        break;
    case LADSPA_HINT_DEFAULT_MAXIMUM:
        value = *upper;
        break;
    case LADSPA_HINT_DEFAULT_1:
        value = 1;
        break;
    case LADSPA_HINT_DEFAULT_100:
        value = 100;
        break;
    case LADSPA_HINT_DEFAULT_440:
        value = 440;
        break;
    default:
        // No default: 0 where the bounds allow it, else the nearer bound.
        if (LADSPA_IS_HINT_BOUNDED_BELOW(hints) && value < *lower)
            value = *lower;
        if (LADSPA_IS_HINT_BOUNDED_ABOVE(hints) && value > *upper)
            value = *upper;
        break;
    }
    if (LADSPA_IS_HINT_INTEGER(hints))
        value = std::round(value);
    return value;
}

LadspaInstance::LadspaInstance(const LADSPA_Descriptor &descriptor)
    : m_descriptor(descriptor)
{
}

std::unique_ptr<LadspaInstance> LadspaInstance::make(const LADSPA_Descriptor &descriptor, std::string *why)
{
    std::unique_ptr<LadspaInstance> instance(new LadspaInstance(descriptor));
    return instance->connect(why) ? std::move(instance) : nullptr;
}

bool LadspaInstance::connect(std::string *why)
{
    const LADSPA_Descriptor &d = m_descriptor;
    if (!d.instantiate || !d.connect_port || (d.PortCount > 0 && !d.PortDescriptors)) {
        *why = "its descriptor lacks instantiate, connect_port or its ports";
        return false;
    }
    if (d.PortCount > kMaxPorts || (d.PortCount > 0 && !d.PortRangeHints)) {
        *why = "its descriptor's ports cannot be read";
        return false;
    }
    m_values.assign(d.PortCount, 0.0f);
    for (unsigned long port = 0; port < d.PortCount; ++port) {
        const LADSPA_PortDescriptor kind = d.PortDescriptors[port];
        if (LADSPA_IS_PORT_AUDIO(kind)) {
            (LADSPA_IS_PORT_INPUT(kind) ? m_audioInputs : m_audioOutputs).push_back(port);
        } else if (LADSPA_IS_PORT_CONTROL(kind) && LADSPA_IS_PORT_INPUT(kind)) {
            const LADSPA_PortRangeHintDescriptor hints = d.PortRangeHints[port].HintDescriptor;
            Control control{port, 0, 0, 0, {LADSPA_IS_HINT_BOUNDED_BELOW(hints), LADSPA_IS_HINT_BOUNDED_ABOVE(hints)}};
            control.initial
                = ladspaDefault(d.PortRangeHints[port], float(kCheckSampleRate), &control.lower, &control.upper);
            m_values[port] = control.initial;
            m_controlInputs.push_back(control);
        }
    }
    m_handle = d.instantiate(&d, static_cast<unsigned long>(kCheckSampleRate));
    if (!m_handle) {
        *why = "instantiate answered no instance";
        return false;
    }
    // Controls now; audio ports at every block, to the buffers it is given.
    for (unsigned long port = 0; port < d.PortCount; ++port)
        if (LADSPA_IS_PORT_CONTROL(d.PortDescriptors[port]))
            d.connect_port(m_handle, port, &m_values[port]);
    return true;
}

LadspaInstance::~LadspaInstance()
{
    if (m_handle && m_descriptor.cleanup)
        m_descriptor.cleanup(m_handle);
}

bool LadspaInstance::activate(std::string *)
{
    if (m_descriptor.activate)
        m_descriptor.activate(m_handle);
    m_active = true;
    return true;
}

bool LadspaInstance::process(const float *const *inputs, float *const *outputs, int frames,
                             const std::vector<CheckNote> &notes, std::string *why)
{
    // LADSPA declares its audio buffers writable, inputs included; ours
    // are filled again before every block.
    for (size_t i = 0; i < m_audioInputs.size(); ++i)
        m_descriptor.connect_port(m_handle, m_audioInputs[i], const_cast<float *>(inputs[i]));
    for (size_t i = 0; i < m_audioOutputs.size(); ++i)
        m_descriptor.connect_port(m_handle, m_audioOutputs[i], outputs[i]);
    return run(frames, notes, why);
}

bool LadspaInstance::run(int frames, const std::vector<CheckNote> &, std::string *why)
{
    if (!m_descriptor.run) {
        *why = "its descriptor has no run";
        return false;
    }
    m_descriptor.run(m_handle, static_cast<unsigned long>(frames));
    return true;
}

void LadspaInstance::setParameter(int index, Bound bound)
{
    const Control &control = m_controlInputs.at(size_t(index));
    float value = control.initial;
    // An unbounded side has no bound to go to: the default stays.
    if (bound == Bound::Lower && control.bounded[0])
        value = control.lower;
    else if (bound == Bound::Upper && control.bounded[1])
        value = control.upper;
    m_values[control.port] = value;
}

void LadspaInstance::deactivate()
{
    if (m_active && m_descriptor.deactivate)
        m_descriptor.deactivate(m_handle);
    m_active = false;
}
