// For tests under Wine: a fresh folder that the registry names as the
// user's documents folder ("Personal") while the object lives; the earlier
// value is put back and the folder removed afterwards.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

class PersonalFolder {
public:
    static constexpr const char* kKey =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

    PersonalFolder() {
        // The Windows temporary folder: a short path wherever the checkout
        // lies, so the preset folder's 255-character limit is never near.
        char temp[MAX_PATH] = "";
        const DWORD length = GetTempPathA(sizeof(temp), temp);
        std::string root = length > 0 && length < sizeof(temp) ? temp : ".\\";
        if (!root.empty() && root.back() == '\\') root.pop_back();
        char name[64];
        for (unsigned n = 0; n < 1000 && path.empty(); ++n) {
            std::snprintf(name, sizeof(name), "\\docs-%lu-%u", GetCurrentProcessId(), n);
            if (CreateDirectoryA((root + name).c_str(), nullptr)) path = root + name;
        }
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return;
        char old[512];
        DWORD size = sizeof(old);
        DWORD type = 0;
        if (RegQueryValueExA(key, "Personal", nullptr, &type, reinterpret_cast<BYTE*>(old),
                             &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            hadValue = true;
            oldValue.assign(old, size > 0 && old[size - 1] == 0 ? size - 1 : size);
        }
        if (!path.empty()) setValue(key, path);
        RegCloseKey(key);
    }

    ~PersonalFolder() {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
            if (hadValue)
                setValue(key, oldValue);
            else
                RegDeleteValueA(key, "Personal");
            RegCloseKey(key);
        }
        if (!path.empty()) removeTree(path);
    }

    bool ready() const { return !path.empty(); }
    // The documents folder, without a trailing backslash.
    const std::string& folder() const { return path; }
    // The plug-in's preset folder inside it, with a trailing backslash.
    std::string presetFolder() const {
        return path + "\\Varekworks\\Plug-In Settings\\QZ DeEsser KR4T-3\\";
    }

    // Deletes a folder with everything in it.
    static void removeTree(const std::string& folder) {
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = data.cFileName;
                if (name == "." || name == "..") continue;
                const std::string full = folder + "\\" + name;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(full);
                else
                    DeleteFileA(full.c_str());
            } while (FindNextFileA(search, &data));
            FindClose(search);
        }
        RemoveDirectoryA(folder.c_str());
    }

private:
    static void setValue(HKEY key, const std::string& value) {
        RegSetValueExA(key, "Personal", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    }

    std::string path;
    bool hadValue = false;
    std::string oldValue;
};
