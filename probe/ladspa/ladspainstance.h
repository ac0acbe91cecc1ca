/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/check/checkedplugin.h"

#include <ladspa.h>

#include <memory>
#include <string>
#include <vector>

// One LADSPA instance for the processing check, every port connected:
// audio ports to the check's buffers, control inputs to their defaults
// (from the port's hints), control outputs to floats of their own. DSSI
// instruments derive from it for their run with events.
class LadspaInstance : public CheckedInstance
{
public:
    // Null with `why` when the descriptor cannot be instantiated or driven.
    static std::unique_ptr<LadspaInstance> make(const LADSPA_Descriptor &descriptor, std::string *why);
    ~LadspaInstance() override;

    int inputChannels() const override { return int(m_audioInputs.size()); }
    int outputChannels() const override { return int(m_audioOutputs.size()); }
    bool takesNotes() const override { return false; }
    int sweepableParameters() const override { return int(m_controlInputs.size()); }
    bool activate(std::string *why) override;
    bool process(const float *const *inputs, float *const *outputs, int frames, const std::vector<CheckNote> &notes,
                 std::string *why) override;
    void setParameter(int index, Bound bound) override;
    // LADSPA keeps no state beyond its controls.
    StateSaved saveState(std::string *) override { return StateSaved::NoState; }
    bool loadStateFrom(CheckedInstance &, std::string *) override { return true; }
    void deactivate() override;

protected:
    explicit LadspaInstance(const LADSPA_Descriptor &descriptor);
    bool connect(std::string *why);
    // Runs one block once the audio ports point at its buffers.
    virtual bool run(int frames, const std::vector<CheckNote> &notes, std::string *why);

    const LADSPA_Descriptor &m_descriptor;
    LADSPA_Handle m_handle = nullptr;

private:
    struct Control
    {
        unsigned long port;
        float lower, upper, initial;
        bool bounded[2];
    };
    std::vector<unsigned long> m_audioInputs, m_audioOutputs;
    std::vector<Control> m_controlInputs;
    std::vector<float> m_values; // one per port: what control ports read and write
    bool m_active = false;
};

// A control input's default by its hints, as hosts compute it (the
// bounds scaled by the rate where the hints say so).
float ladspaDefault(const LADSPA_PortRangeHint &hint, float rate, float *lower, float *upper);
