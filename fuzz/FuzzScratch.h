#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A scratch folder for one fuzzing process, on a memory file system where there
// is one (the settings writer syncs every file), removed when the process ends.
class FuzzScratch {
public:
    static const FuzzScratch& Get()
    {
        static const FuzzScratch scratch;
        return scratch;
    }
    std::string File(const char* name) const { return m_dir + "/" + name; }

    // Replaces the file's content; false when it could not be written.
    static bool Write(const std::string& path, const void* data, size_t size)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        const bool ok = std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && ok;
    }

private:
    FuzzScratch()
    {
        std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        pattern += "/kv-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_dir = pattern;
    }
    ~FuzzScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::string m_dir;
};
