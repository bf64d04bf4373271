// A control: a view with a normalised value that a user changes and that tells
// its listener. Every mouse gesture on a control is framed by beginEdit and
// endEdit, which the frame passes to its editor and from there to the host.
#pragma once

#include <cstdint>

#include "platform/gui/cview.h"

class CControl;

class CControlListener {
public:
    virtual ~CControlListener() = default;
    // The user changed control's value.
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
    // A click with modifier keys, offered before the control's own handling;
    // non-zero when the listener took it.
    virtual std::int32_t controlModifierClicked(CDrawContext* /*context*/, CControl* /*control*/,
                                                CButtonState /*buttons*/) {
        return 0;
    }
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, std::int32_t tag = 0,
             CBitmap* background = nullptr);
    ~CControl() override;

    // Marks the control dirty when the value changes; notifies no one.
    virtual void setValue(float newValue);
    virtual float getValue() const { return value; }
    virtual void setMin(float v) { vmin = v; }
    virtual float getMin() const { return vmin; }
    virtual void setMax(float v) { vmax = v; }
    virtual float getMax() const { return vmax; }
    virtual void setDefaultValue(float v) { defaultValue = v; }
    virtual float getDefaultValue() const { return defaultValue; }
    virtual void setWheelInc(float v) { wheelInc = v; }
    virtual float getWheelInc() const { return wheelInc; }

    virtual void setTag(std::int32_t newTag) { tag = newTag; }
    virtual std::int32_t getTag() const { return tag; }
    virtual void setListener(CControlListener* newListener) { listener = newListener; }
    virtual CControlListener* getListener() const { return listener; }

    // Where in the background bitmap the control's picture starts.
    virtual void setBackOffset(const CPoint& offset) { backOffset = offset; }
    const CPoint& getBackOffset() const { return backOffset; }

    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return editing; }
    void onMouseCancel() override;

    // Holds the value inside min..max.
    virtual void bounceValue();
    // A left click with Ctrl sets the default value (and tells the listener when
    // that changes it); true when the click was such a click.
    virtual bool checkDefaultValue(CButtonState buttons);

protected:
    void notifyValueChanged();
    // Offers a modified click to the listener; true when the listener took it.
    bool modifierClickTaken(CButtonState buttons);
    CDrawContext* listenerContext() const;
    // The value mapped to 0..1, held there; non-finite values count as the minimum.
    float normalizedValue() const;

    CControlListener* listener;
    std::int32_t tag;
    float value = 0.0f;
    float vmin = 0.0f;
    float vmax = 1.0f;
    float defaultValue = 0.5f;
    float wheelInc = 0.1f;
    CPoint backOffset;
    bool editing = false;
};
