// The DLL exports `main` and nothing else, and imports only system DLLs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "support/moduleloader.h"
#include "support/testhost.h"

namespace {

// Reads the headers of a module mapped in memory. Addresses in them are offsets from the load
// base, so at() only adds; this would not work on the raw file, where sections lie at other
// offsets. The pointers are good only until the module is closed.
struct PeImage {
    const unsigned char* base;
    const IMAGE_NT_HEADERS32* headers;

    template <typename T>
    const T* at(DWORD rva) const {
        return reinterpret_cast<const T*>(base + rva);
    }
    const IMAGE_DATA_DIRECTORY& directory(int entry) const {
        return headers->OptionalHeader.DataDirectory[entry];
    }
};

PeImage imageOf(void* module) {
    const auto* base = static_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // A module handle on Windows is its load address, where the DOS header stands; e_lfanew in it
    // gives the offset of the PE headers.
    return {base, reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew)};
}

}  // namespace

TEST(HostModule, MainIsTheOnlyExportedSymbol) {
    void* module = openModule(TestHost::modulePath().c_str());
    ASSERT_NE(module, nullptr);
    const PeImage image = imageOf(module);
    ASSERT_EQ(image.headers->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(image.headers->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    const IMAGE_DATA_DIRECTORY& exports = image.directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(exports.VirtualAddress, 0u);
    const auto* table = image.at<IMAGE_EXPORT_DIRECTORY>(exports.VirtualAddress);
    // Functions and names are counted apart: an entry exported by ordinal alone would make this 2
    // while the names stayed at 1.
    EXPECT_EQ(table->NumberOfFunctions, 1u);
    // Asserted, because names[0] is read below.
    ASSERT_EQ(table->NumberOfNames, 1u);
    const DWORD* names = image.at<DWORD>(table->AddressOfNames);
    EXPECT_STREQ(image.at<char>(names[0]), "main");
    EXPECT_NE(moduleSymbol(module, "main"), nullptr);
    closeModule(module);
}

TEST(HostModule, ImportsOnlySystemLibraries) {
    void* module = openModule(TestHost::modulePath().c_str());
    ASSERT_NE(module, nullptr);
    const PeImage image = imageOf(module);
    const IMAGE_DATA_DIRECTORY& imports = image.directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(imports.VirtualAddress, 0u);
    const std::vector<std::string> system = {"advapi32.dll", "gdi32.dll",   "kernel32.dll",
                                             "msvcrt.dll",   "shell32.dll", "user32.dll",
                                             "comctl32.dll", "msimg32.dll"};
    std::vector<std::string> found;
    // The import table carries no count; it ends with a descriptor whose Name is 0.
    for (const auto* entry = image.at<IMAGE_IMPORT_DESCRIPTOR>(imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        std::string name = image.at<char>(entry->Name);
        // Windows ignores case in DLL names, and linkers spell them differently, so KERNEL32.dll
        // must match the lower-case list.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        found.push_back(name);
    }
    // Without this, a table that yields no names would pass the loop below unnoticed.
    EXPECT_FALSE(found.empty());
    for (const std::string& name : found)
        EXPECT_NE(std::find(system.begin(), system.end(), name), system.end())
            << name << " is not a system DLL (libgcc and libstdc++ must be linked in)";
    closeModule(module);
}
