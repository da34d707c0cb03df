// Stands in for the program in a copy of its desktop entry: writes the arguments it was started
// with, one a line, to the file VINORA_RECORDED_ARGUMENTS names, so that the test sees what the
// desktop hands the program. The file appears whole: it is written beside and then renamed.

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    const char *path = std::getenv("VINORA_RECORDED_ARGUMENTS");
    if (path == nullptr)
        return 2;
    const std::string part = std::string(path) + ".part";
    std::FILE *file = std::fopen(part.c_str(), "w");
    if (file == nullptr)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    if (std::fclose(file) != 0)
        return 1;
    return std::rename(part.c_str(), path) == 0 ? 0 : 1;
}
