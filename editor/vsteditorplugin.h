// The editor's plug-in as the VST instance: every call goes straight to the
// instance, which talks to the host.
#pragma once

#include "editor/editorplugin.h"

class CVarekVST;

class CVstEditorPlugin : public CEditorPlugin {
public:
    explicit CVstEditorPlugin(CVarekVST* vst) : vst(vst) {}

    float getParameter(std::int32_t index) override;
    void setParameterAutomated(std::int32_t index, float value) override;
    void beginEdit(std::int32_t tag) override;
    void endEdit(std::int32_t tag) override;
    void getProgramName(char* name) override;
    void selectFactoryProgram(std::int32_t index) override;
    void selectPreset(std::int32_t index) override;
    void nextPreset() override;
    void previousPreset() override;
    void getCurrentPresetName(char* name) override;
    bool getPresetName(std::int32_t index, char* name) override;
    std::int32_t getPresetCount() override;
    void scanPresetFolder(const char* productName) override;
    bool savePreset(char* path) override;
    void updateDisplay() override;

private:
    CVarekVST* vst;
};
