// The DLL exports `main` and nothing else, imports only system DLLs, is
// built for this test's processor and carries its version information.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "qzversion.h"
#include "support/moduleloader.h"
#include "support/testhost.h"

namespace {

// A view of a module already loaded in this process. It owns nothing, and its pointers are valid
// only until closeModule.
struct PeImage {
    const unsigned char* base;
    const IMAGE_NT_HEADERS* headers;

    template <typename T>
    const T* at(DWORD rva) const {
        // The loader places sections at their virtual addresses, so an RVA is a plain offset from
        // the base. This would not hold for the raw file bytes.
        return reinterpret_cast<const T*>(base + rva);
    }
    const IMAGE_DATA_DIRECTORY& directory(int entry) const {
        return headers->OptionalHeader.DataDirectory[entry];
    }
};

PeImage imageOf(void* module) {
    const auto* base = static_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // The module handle is the address of its DOS header, whose e_lfanew gives the offset of the
    // NT headers.
    return {base, reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew)};
}

}  // namespace

TEST(HostModule, MainIsTheOnlyExportedSymbol) {
    void* module = openModule(TestHost::modulePath().c_str());
    ASSERT_NE(module, nullptr);
    const PeImage image = imageOf(module);
    ASSERT_EQ(image.headers->Signature, IMAGE_NT_SIGNATURE);
    // The expected machine follows this test's own pointer size: 8 bytes means AMD64, 4 means
    // I386.
    const WORD machine = sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
    EXPECT_EQ(image.headers->FileHeader.Machine, machine);
    const IMAGE_DATA_DIRECTORY& exports = image.directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    // An address of 0 means the module has no such table, and the lookup below would then read the
    // DOS header instead.
    ASSERT_NE(exports.VirtualAddress, 0u);
    const auto* table = image.at<IMAGE_EXPORT_DIRECTORY>(exports.VirtualAddress);
    // This counts exported addresses, including those exported by ordinal alone, which the name
    // count below would miss.
    EXPECT_EQ(table->NumberOfFunctions, 1u);
    ASSERT_EQ(table->NumberOfNames, 1u);
    // Two steps: AddressOfNames leads to an array of RVAs, and each of those leads to a string.
    const DWORD* names = image.at<DWORD>(table->AddressOfNames);
    EXPECT_STREQ(image.at<char>(names[0]), "main");
    // Checks that the lookup a host would make also finds the entry, besides the table contents.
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
    // The descriptor array carries no count; an entry with a zero Name ends it.
    for (const auto* entry = image.at<IMAGE_IMPORT_DESCRIPTOR>(imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        std::string name = image.at<char>(entry->Name);
        // Windows ignores case in DLL names, so KERNEL32.dll must match kernel32.dll. The lambda
        // takes unsigned char because tolower is undefined for negative values other than EOF.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        found.push_back(name);
    }
    // With an empty list the loop below would pass without checking anything.
    EXPECT_FALSE(found.empty());
    for (const std::string& name : found)
        EXPECT_NE(std::find(system.begin(), system.end(), name), system.end())
            << name << " is not a system DLL (libgcc and libstdc++ must be linked in)";
    closeModule(module);
}

TEST(HostModule, CarriesVersionInformation) {
    void* module = openModule(TestHost::modulePath().c_str());
    ASSERT_NE(module, nullptr);
    const HMODULE dll = static_cast<HMODULE>(module);
    HRSRC found = FindResourceA(dll, MAKEINTRESOURCEA(VS_VERSION_INFO), MAKEINTRESOURCEA(16));
    ASSERT_NE(found, nullptr);
    // LockResource returns a pointer into the loaded module, so there is nothing to unlock or
    // free.
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(dll, found)));
    ASSERT_NE(data, nullptr);
    // The reading functions want a copy they may write into.
    std::vector<unsigned char> info(data, data + SizeofResource(dll, found));
    // Resize before the first query: the queries return pointers into this buffer, and growing it
    // later could move it. The resource bytes stay in front and the added half is zero.
    info.resize(info.size() * 2);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The major number is in the high word and the minor in the low one, so 0x00020005 reads as
    // "2.5". QZ_VERSION must have that two-part form.
    const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS));
    EXPECT_EQ(version, QZ_VERSION);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    // Pointer size in bits, so 8 bytes gives "64-bit"; the description must name the build that
    // was loaded.
    const std::string bits = std::to_string(sizeof(void*) * 8) + "-bit";
    const std::pair<const char*, std::string> strings[] = {
        {"CompanyName", "Varekworks"},
        {"ProductName", "QZ DeEsser KR4T-3"},
        {"FileVersion", QZ_VERSION},
        {"ProductVersion", QZ_VERSION},
        {"OriginalFilename", "QZDeEsserKR4T-3.dll"},
        {"FileDescription", "QZ DeEsser KR4T-3 de-esser, VST 2.4 plug-in (" + bits + ")"},
    };
    for (const auto& [key, expected] : strings) {
        const std::string path = std::string("\\StringFileInfo\\040904E4\\") + key;
        char* value = nullptr;
        // Must stop on failure, since value would still be null when the string is built from it.
        ASSERT_TRUE(
            VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
            << key;
        EXPECT_EQ(std::string(value), expected) << key;
    }
    // Comes last because the resource and header pointers refer to the module's memory.
    closeModule(module);
}
