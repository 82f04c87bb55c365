// Replays a fuzz target's seed corpus without libFuzzer, so every test run feeds the target
// the inputs that once mattered.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille);

namespace {

void rejouer(const std::filesystem::path& chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    std::vector<char> octets((std::istreambuf_iterator<char>(flux)), {});
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size());
}

}  // namespace

// Each argument is a corpus folder, or one input file (to reproduce a single case).
int main(int argc, char** argv) {
    int rejoues = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path racine(argv[i]);
        if (std::filesystem::is_regular_file(racine)) {
            rejouer(racine);
            ++rejoues;
            continue;
        }
        if (!std::filesystem::is_directory(racine)) continue;
        for (const auto& entree : std::filesystem::recursive_directory_iterator(racine)) {
            if (!entree.is_regular_file()) continue;
            rejouer(entree.path());
            ++rejoues;
        }
    }
    std::printf("%d inputs replayed\n", rejoues);
    return 0;
}
