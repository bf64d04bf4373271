// The folder all presets of a product live in:
// documents / Varekworks / Plug-In Settings / <product>.
#pragma once

extern const char kMakerFolderName[];
extern const char kSettingsFolderName[];

// Writes the preset folder, with a trailing separator, into folder (256
// bytes), making each level that is missing. False, with folder emptied so
// that a scan of it lists nothing, when the documents folder is unknown, a
// level cannot be made, or the path would not fit.
bool findPresetFolder(const char* productName, char* folder);
