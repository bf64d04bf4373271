/*
 * Builds an instance only for a host that answers the version request and returns its AEffect;
 * each failure comes out as null.
 */
#include <new>

#include "plugin/varekvst.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster, EditorFactory editorFactory) {
    CVarekVST* effect = new (std::nothrow) CVarekVST(audioMaster, editorFactory);
    // The constructor returns early when its table or bank cannot be allocated, leaving an object
    // to delete.
    if (effect && !effect->isValid()) {
        delete effect;
        effect = nullptr;
    }
    return effect;
}

AEffect* effectEntry(audioMasterCallback audioMaster, EditorFactory editorFactory) {
    if (!audioMaster) return nullptr;
    // A host that does not answer the version request cannot drive us.
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    AudioEffect* effect = createEffectInstance(audioMaster, editorFactory);
    return effect ? effect->getAeffect() : nullptr;
}
