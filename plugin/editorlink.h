// What the instance tells its editor. The editor library implements it; the
// module hosts load hands the instance a factory for it, so the instance
// never sees the toolkit and the audio core links without it.
#pragma once

#include "platform/vst/aeffect.h"

class CVarekVST;

class CEditorLink {
public:
    // True while the window is open and wants parameter changes.
    virtual bool isEditorOpen() const = 0;
    // May arrive on any thread, the audio thread included: only recorded.
    virtual void parameterChanged(VstInt32 index, float value) = 0;
    // User-interface thread: shows the instance's current program name.
    virtual void refreshProgramName() = 0;

protected:
    // The platform base owns the editor and deletes it through its own base.
    ~CEditorLink() = default;
};

// Makes the instance's editor, which attaches itself to the instance; null
// when it cannot be made.
using EditorFactory = CEditorLink* (*)(CVarekVST* effect);
