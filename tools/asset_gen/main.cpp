// tovrelin-asset-gen <dist folder> <output .cpp> [<depfile>]
//   Compresses every file of the front-end build into the program's asset table.
// tovrelin-asset-gen --icon <png> <output .cpp>
//   Embeds the program's icon.
#include "asset_builder.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <dist folder> <output.cpp> [<depfile>]\n", argv[0]);
        return 2;
    }
    try {
        namespace fs = std::filesystem;
        // The icon form needs exactly three arguments after the program name; any other count
        // falls through to the folder form.
        if (std::string_view(argv[1]) == "--icon" && argc == 4) {
            std::ifstream in(argv[2], std::ios::binary);
            if (!in)
                throw std::runtime_error(std::string("cannot read ") + argv[2]);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
            out << tovrelin::asset_gen::emit_icon_source(bytes);
            // Exits 1 if the stream went bad while writing the icon source.
            return out ? 0 : 1;
        }
        std::vector<tovrelin::asset_gen::SourceFile> files = tovrelin::asset_gen::read_folder(argv[1]);
        // An empty folder is not an error: build_table returns an empty table and the source is
        // still written.
        if (files.empty())
            std::fprintf(stderr, "tovrelin-asset-gen: %s holds no files; the program will have no pages\n", argv[1]);
        std::string depends;
        for (auto const& file : files)
            depends += " " + (fs::path(argv[1]) / file.path.substr(1)).string();
        tovrelin::asset_gen::BuiltTable table = tovrelin::asset_gen::build_table(std::move(files));
        std::string const source = tovrelin::asset_gen::emit_source(table);
        // The source goes to a temporary file first, so an earlier output is replaced only after a
        // complete write.
        std::string const temporary = std::string(argv[2]) + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << source;
            if (!out)
                throw std::runtime_error("cannot write " + temporary);
        }
        fs::rename(temporary, argv[2]);
        if (argc > 3) {
            std::ofstream dep(argv[3], std::ios::trunc);
            // A make-style rule naming every input file and the folder itself.
            dep << argv[2] << ":" << depends << " " << fs::path(argv[1]).string() << "\n";
        }
    } catch (std::exception const& e) {
        // Any exception from reading, building or writing ends here with status 1.
        std::fprintf(stderr, "tovrelin-asset-gen: %s\n", e.what());
        return 1;
    }
    return 0;
}
