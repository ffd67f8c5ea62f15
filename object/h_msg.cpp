/*
 * Builds the message records and gives their result fields a defined start. Each constructor hands
 * the sizeof of its own class to the h_msg base, so a receiver holding only a base pointer can
 * tell how far the record reaches. Texts are copied into the record, while senders, owners and
 * streams are kept as plain pointers that no destructor here deletes, so they must outlive the
 * record's use.
 */
#include "object/h_msg.h"

h_msg::h_msg(h_object* sender_, uint32_t size_) : sender(sender_), size(size_) {}
h_msg::~h_msg() = default;

h_msg_module::h_msg_module(const std::string& name_, const std::string& path_, h_object* sender_)
    : h_msg(sender_, sizeof(h_msg_module)), name(name_), path(path_) {}
h_msg_module::~h_msg_module() = default;

// Nothing checks that block_size_ is 0 when stream_ is null; the caller keeps the two in step.
h_msg_create::h_msg_create(const std::string& descriptor_, h_object* sender_,
                           std::istream* stream_, bool join_sender_group_, uint32_t block_size_)
    : h_msg(sender_, sizeof(h_msg_create)),
      object(nullptr),
      descriptor(descriptor_),
      join_sender_group(join_sender_group_),
      stream(stream_),
      block_size(block_size_) {}
h_msg_create::~h_msg_create() = default;

h_msg_construct::h_msg_construct(const std::string& name_, i_objman* owner_, h_object* sender_,
                                 std::istream* stream_, uint32_t block_size_)
    : h_msg(sender_, sizeof(h_msg_construct)),
      name(name_),
      owner(owner_),
      stream(stream_),
      block_size(block_size_) {}
h_msg_construct::~h_msg_construct() = default;

h_msg_save::h_msg_save(std::ostream* stream_, h_object* sender_)
    : h_msg(sender_, sizeof(h_msg_save)), stream(stream_), count(0) {}
h_msg_save::~h_msg_save() = default;

h_msg_tag::h_msg_tag(uint32_t value_, h_object* sender_)
    : h_msg(sender_, sizeof(h_msg_tag)), value(value_) {}
h_msg_tag::~h_msg_tag() = default;

// The size passed here covers the later fields too, so the manager reads go_ahead_without_state;
// false lets one refused object stop the whole reload.
h_msg_reload::h_msg_reload(const std::string& module_, h_object* sender_)
    : h_msg(sender_, sizeof(h_msg_reload)), module(module_), with_state(0), without_state(0), go_ahead_without_state(false) {}
h_msg_reload::~h_msg_reload() = default;

h_msg_write_file::h_msg_write_file(const std::string& path_, const std::string& content_, h_object* sender_)
    : h_msg(sender_, sizeof(h_msg_write_file)), path(path_), content(content_) {}
h_msg_write_file::~h_msg_write_file() = default;

h_msg_modules::h_msg_modules(h_object* sender_) : h_msg(sender_, sizeof(h_msg_modules)) {}
h_msg_modules::~h_msg_modules() = default;

// The texts start empty by default, but the numbers and result would be indeterminate without
// these initializers.
h_msg_load_failure::h_msg_load_failure(h_object* sender_)
    : h_msg(sender_, sizeof(h_msg_load_failure)), result(core::res_ok), block(0), count(0), offset(0), size(0) {}
h_msg_load_failure::~h_msg_load_failure() = default;
