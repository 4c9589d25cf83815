// The layer reports the framework absent until a stand-in is installed, and
// writes class identifiers in the framework's text form.
#include "platform/directshow/directshow.h"

#include <gtest/gtest.h>

namespace platform::directshow {
namespace {

TEST(directshow_layer, absent_facility_creates_nothing)
{
    // Relies on nothing being installed at this point, so tests that install a facility have to
    // restore the absent one.
    facility& f = current_facility();
    EXPECT_EQ(f.create_filter_graph(guid{}), nullptr);
    EXPECT_EQ(f.create_filter(guid{}), nullptr);
    EXPECT_EQ(f.create_source_filter(guid{}, nullptr), nullptr);
    EXPECT_EQ(f.create_renderer_filter(guid{}, nullptr), nullptr);
}

TEST(directshow_layer, installed_facility_is_in_force_until_replaced)
{
    struct counting : facility {
        int graphs = 0;
        graph_ref create_filter_graph(const guid&) override { ++graphs; return {}; }
        filter_ref create_filter(const guid&) override { return {}; }
        filter_ref create_source_filter(const guid&, std::shared_ptr<source_pin_handler>) override { return {}; }
        filter_ref create_renderer_filter(const guid&, std::shared_ptr<renderer_handler>) override { return {}; }
    } stand_in;
    // The stored pointer is null before this call, yet the absent object's address comes back; it
    // is kept for the comparison at the end.
    facility* absent = install_facility(&stand_in);
    current_facility().create_filter_graph(guid{});
    EXPECT_EQ(stand_in.graphs, 1);
    EXPECT_EQ(install_facility(nullptr), &stand_in);
    EXPECT_EQ(&current_facility(), absent);
}

TEST(directshow_layer, guid_text_is_braced_upper_case)
{
    // The 0x00 byte near the end shows the padding: it has to appear as "00", not "0".
    const guid id{0x696E1D31, 0x548F, 0x4036, {0x82, 0x5F, 0x70, 0x26, 0xC6, 0x00, 0x11, 0xBD}};
    EXPECT_EQ(guid_text(id), "{696E1D31-548F-4036-825F-7026C60011BD}");
    EXPECT_EQ(guid_text(guid{}), "{00000000-0000-0000-0000-000000000000}");
}

}  // namespace
}  // namespace platform::directshow
