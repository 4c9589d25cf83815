/*
 * Default callbacks that ignore what they receive; the null child tells the caller to skip that
 * element.
 */
#include "kelvo/xml/node.h"

namespace Kelvo::xml {

node* node::p_create_child(const wchar_t*, int, const parameter*) { return nullptr; }
void node::create_child_end(const wchar_t*, node*) {}
void node::start(const wchar_t*, int, const parameter*) {}
void node::add_text(const wchar_t*, int) {}
void node::end(const wchar_t*) {}

}  // namespace Kelvo::xml
