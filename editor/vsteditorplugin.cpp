/*
 * Connects the editor to a VST instance: the adapter passes each call on to that instance, and
 * savePreset also turns the instance's failure state into a result. createVarekEditor makes an
 * editor, which makes its own adapter and owns it.
 */
#include "editor/vsteditorplugin.h"

#include <new>

#include "editor/varekeditor.h"
#include "plugin/varekvst.h"

float CVstEditorPlugin::getParameter(std::int32_t index) {
    return vst->getParameter(index);
}

void CVstEditorPlugin::setParameterAutomated(std::int32_t index, float value) {
    vst->setParameterAutomated(index, value);
}

void CVstEditorPlugin::beginEdit(std::int32_t tag) {
    vst->beginEdit(tag);
}

void CVstEditorPlugin::endEdit(std::int32_t tag) {
    vst->endEdit(tag);
}

void CVstEditorPlugin::getProgramName(char* name) {
    vst->getFullProgramName(name);
}

void CVstEditorPlugin::selectFactoryProgram(std::int32_t index) {
    vst->selectFactoryProgram(index);
}

void CVstEditorPlugin::selectPreset(std::int32_t index) {
    vst->selectPreset(index);
}

void CVstEditorPlugin::nextPreset() {
    vst->nextPreset();
}

void CVstEditorPlugin::previousPreset() {
    vst->previousPreset();
}

void CVstEditorPlugin::getCurrentPresetName(char* name) {
    vst->getCurrentPresetName(name);
}

bool CVstEditorPlugin::getPresetName(std::int32_t index, char* name) {
    return vst->getPresetName(0, index, name);
}

std::int32_t CVstEditorPlugin::getPresetCount() {
    return vst->getPresetCount();
}

void CVstEditorPlugin::scanPresetFolder(const char* productName) {
    vst->scanPresetFolder(productName);
}

bool CVstEditorPlugin::savePreset(char* path) {
    // The outcome is asked for separately, so lastSaveFailed has to be read right after the save
    // it belongs to.
    vst->savePreset(path);
    return !vst->lastSaveFailed();
}

void CVstEditorPlugin::updateDisplay() {
    vst->updateDisplay();
}

// The editor builds itself on the adapter; the instance sees only the editor.
CVarekEditor::CVarekEditor(CVarekVST* effect)
    : CVarekEditor(effect, new (std::nothrow) CVstEditorPlugin(effect)) {
    // plugin remains the pointer in use, while ownPlugin only sees to its deletion. If the adapter
    // could not be allocated, both are null and open answers false.
    ownPlugin.reset(plugin);
}

CEditorLink* createVarekEditor(CVarekVST* effect) {
    // Null when the editor cannot be allocated.
    return new (std::nothrow) CVarekEditor(effect);
}
