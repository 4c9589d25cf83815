#pragma once
// The length of a full mip chain: 1 plus the number of halvings (toward zero)
// that bring the largest size to -1, 0 or 1; for a cube map (zres -6) the
// largest of xres and yres. Never 0.
namespace Kelvo::OpenGL {

constexpr int get_mipmap_no_levels(int x) {
    int levels = 1;
    while (x > 1 || x < -1) {
        x /= 2;
        ++levels;
    }
    return levels;
}
constexpr int get_mipmap_no_levels(int x, int y) { return get_mipmap_no_levels(x > y ? x : y); }
constexpr int get_mipmap_no_levels(int x, int y, int z) {
    const int d = x > y ? x : y;
    return get_mipmap_no_levels(z != -6 && z > d ? z : d);
}

}  // namespace Kelvo::OpenGL
