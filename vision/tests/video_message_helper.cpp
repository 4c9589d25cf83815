// The other process of the video-message tests: it paints the test pictures
// into new video messages of the messaging library and hands each one over
// as a posted reference. One command a line on standard input, one answer a
// line on standard output:
//   make <data format> <field type> <lines>  ->  <block id> <offset>
//   quit
// Its library identifier is its first argument; the name directory comes
// with the environment.
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/video_message.h"
#include "tracker_pictures.h"

using namespace Kelvo::Zuzuzerodured3;

namespace {

template <class Plane, class Picture>
void copy_rows(Plane& plane, const Picture& picture, std::size_t row_bytes)
{
    for (int r = 0; r < plane.m_yres && r < picture.m_yres; ++r)
        std::memcpy(plane.ptr(r), picture.ptr(r), row_bytes);
}

bool paint(video::message& m, const tracker_test::pictures& p)
{
    const auto w = static_cast<std::size_t>(m.xres());
    switch (m.data_format()) {
        case video::data_format_ycbcr_422_u8:
        case video::data_format_ycbcr_422_u8_alpha_u8: copy_rows(m.ycbcr(), p.uyvy, (w + 1) / 2 * 4); return true;
        case video::data_format_y_u8_cr_u8_cb_u8_420:
            copy_rows(m.y(), p.luma, w);
            copy_rows(m.cb(), p.cb, w / 2);
            copy_rows(m.cr(), p.cr, w / 2);
            return true;
        case video::data_format_ycbcra_4444_u8: copy_rows(m.ycbcra(), p.ycbcra, w * 4); return true;
        case video::data_format_bgra_u8: copy_rows(m.bgra(), p.bgra, w * 4); return true;
        case video::data_format_y_u8_cbcr_u8_420:
            copy_rows(m.y(), p.luma, w);
            copy_rows(m.cbcr(), p.cbcr, w);
            return true;
        default: return false;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    const std::string id = argv[1];
    if (!set_library_identifier(std::wstring(id.begin(), id.end()).c_str())) return 3;
    std::vector<std::unique_ptr<video::message>> kept;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "quit") break;
        if (cmd != "make") {
            std::cout << "unknown" << std::endl;
            continue;
        }
        unsigned format = 0, field_type = 0;
        int lines = 0;
        in >> format >> field_type >> lines;
        auto m = std::make_unique<video::message>(video::e_data_format(format), 1920, lines);
        const tracker_test::pictures p(1920, lines, tracker_test::woven_swatch());
        if (m->error() || !paint(*m, p)) {
            std::cout << "fail" << std::endl;
            continue;
        }
        m->field_type() = video::e_field_type(field_type);
        m->simulate_send(false);  // the reference the receiving process takes over
        std::cout << m->block_id() << " " << m->addr() << std::endl;
        kept.push_back(std::move(m));
    }
    return 0;
}
