// Load-time entry of the vision library. Its constant tables are set by static
// initialisers of their own translation units; nothing else runs here.
namespace Zurudezave::Optic {

void library_loaded() {}

}  // namespace Zurudezave::Optic
