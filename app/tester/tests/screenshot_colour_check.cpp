// Tells whether a screenshot (binary PPM) shows a colour over a good share of
// its area: the tester's swatch takes most of its window, so a window
// captured while the swatch is red is mostly red.
//   screenshot_colour_check FILE.ppm RRGGBB [MIN_PERCENT]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool read_ppm(const char* path, int& width, int& height, std::vector<unsigned char>& pixels) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255 || width <= 0 ||
        height <= 0 || width > 16384 || height > 16384)
        return false;
    in.get();  // the one white-space byte before the samples
    pixels.resize(size_t(width) * size_t(height) * 3);
    return bool(in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size())));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE.ppm RRGGBB [MIN_PERCENT]\n", argv[0]);
        return 2;
    }
    const unsigned long rgb = std::strtoul(argv[2], nullptr, 16);
    const int want[3] = {int(rgb >> 16 & 255), int(rgb >> 8 & 255), int(rgb & 255)};
    const double min_percent = argc > 3 ? std::atof(argv[3]) : 25.0;
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    if (!read_ppm(argv[1], width, height, pixels)) {
        std::fprintf(stderr, "%s: not a binary PPM picture\n", argv[1]);
        return 2;
    }
    size_t matching = 0;
    for (size_t i = 0; i < pixels.size(); i += 3) {
        bool near = true;
        for (int c = 0; c < 3; ++c) near = near && std::abs(int(pixels[i + c]) - want[c]) <= 48;
        matching += near;
    }
    const double percent = 100.0 * double(matching) / double(size_t(width) * size_t(height));
    std::printf("%s: %dx%d, %.1f %% of the pixels near #%06lx\n", argv[1], width, height, percent, rgb);
    return percent >= min_percent ? 0 : 1;
}
