// Stand-ins for an editor that record what the toolkit tells them.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/ccontrol.h"
#include "platform/gui/cframe.h"

namespace qzgui {

// Tag and value are copied at each call, so later changes to the control do not alter the record.
// lastControl is a plain pointer and must not be used after the control is gone.
class RecordingListener : public CControlListener {
public:
    struct Change {
        std::int32_t tag;
        float value;
    };

    void valueChanged(CDrawContext*, CControl* control) override {
        changes.push_back(Change{control->getTag(), control->getValue()});
        lastControl = control;
    }
    // The click is recorded whether or not it is reported as taken; takeModifierClicks only
    // selects the result, 1 or 0.
    std::int32_t controlModifierClicked(CDrawContext*, CControl*, CButtonState buttons) override {
        modifierClicks.push_back(buttons);
        return takeModifierClicks ? 1 : 0;
    }

    std::vector<float> values() const {
        std::vector<float> v;
        for (const Change& c : changes) v.push_back(c.value);
        return v;
    }

    std::vector<Change> changes;
    std::vector<CButtonState> modifierClicks;
    CControl* lastControl = nullptr;
    bool takeModifierClicks = false;
};

// Begins and ends share one list, as in "begin 3", "end 3", so a test can compare their order and
// pairing.
class RecordingOwner : public CFrameOwner {
public:
    void beginEdit(std::int32_t index) override {
        edits.push_back("begin " + std::to_string(index));
    }
    void endEdit(std::int32_t index) override { edits.push_back("end " + std::to_string(index)); }
    void doIdleStuff() override { ++idlePumps; }
    std::int32_t getKnobMode() const override { return knobMode; }

    std::vector<std::string> edits;
    int idlePumps = 0;
    std::int32_t knobMode = kLinearMode;
};

}  // namespace qzgui
