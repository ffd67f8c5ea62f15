// Object blocks saved through the file format's frame and read back through its reader.
#include "objman/block_codec.h"

#include <string_view>

#include "object/flags.h"
#include "object/h_msg.h"
#include "object/h_object.h"
#include "objman/delivery_marks.h"
#include "objman/group_table.h"
#include "objman/name_record.h"

namespace block_codec {

// ---- saving -------------------------------------------------------------------------------------

h_block_saver::h_block_saver(const h_group_table& table, h_msg_save& record)
    : table_(table), record_(record), out_(*record.stream) {}

void h_block_saver::save(h_object& object, const t_name_record* filed_under, bool with_data) {
  // The walk's record is the object's own unless it was renamed while filed.
  const t_name_record* const record =
      filed_under != nullptr && filed_under->view() == object.name ? filed_under : table_.record(object.name);
  // The list is a member reused between blocks, so it is cleared even when no record is found; the
  // descriptor is then the bare name, without the previous object's groups.
  groups_.clear();
  if (record != nullptr) h_group_table::holders_of(*record, groups_);
  out_.head(object.name, groups_, object.flags);
  // The order matters: size_place notes where S goes, the handlers append their data behind it,
  // and size patches S with the bytes in between. Without data nothing lies between and S stays 0.
  out_.size_place();
  if (with_data) object.dispatch(msg_save, &record_);
  out_.size();
}

uint32_t save_group(h_group_table& table, const std::string& group_name, h_msg_save& record) {
  h_block_saver saver(table, record);
  uint32_t count = 0;
  t_delivery_mark mark(t_delivery_kind::message, nullptr, msg_save);
  table.each_member(group_name, [&](h_object* member, std::string_view, const t_name_record* filed_under) {
    // Members passed over here are neither marked nor counted, so the count agrees with the calls
    // to save.
    if ((member->flags & object_saved) == 0) return;
    mark.to(member);
    saver.save(*member, filed_under, true);
    ++count;
  });
  return count;
}

// ---- reading back -------------------------------------------------------------------------------

t_block_use use_of(std::istream::pos_type end, uint64_t data_at, uint32_t size, bool ended_in_head) {
  using t_kind = t_block_use::t_kind;
  const bool placed = end != std::istream::pos_type(-1);
  if (ended_in_head) return {placed ? t_kind::head_cut : t_kind::exact};
  if (!placed) return {t_kind::no_position};
  const auto at = static_cast<uint64_t>(std::streamoff(end));
  // Tested before the subtraction below, which is unsigned and would wrap to a huge count.
  if (at < data_at) return {t_kind::before_data, at};
  const uint64_t read = at - data_at;
  // With data_at 100 and size 20, an end of 120 is exact, 115 is a short_read of 15 and 130 a
  // long_read of 30.
  if (read == size) return {t_kind::exact, at, read};
  return {read < size ? t_kind::short_read : t_kind::long_read, at, read};
}

h_block_source::h_block_source(std::istream& in) : in_(in), frame_(in) {}

cache_format::t_fault h_block_source::head(cache_format::t_block_head& block) {
  const cache_format::t_fault fault = frame_.read_block_head(block);
  // A stream that ended inside the head has no position left for the object's reads to be
  // measured from.
  ended_in_head_ = in_.fail();
  return fault;
}

cache_format::t_fault h_block_source::head_at(uint64_t at, cache_format::t_block_head& block) {
  // seekg moves nothing while failbit is set, so the state is cleared first.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(at));
  return head(block);
}

// Goes by the head's figures, not the current position. read_block_head sets data_at last, so the
// head must have been read without a refusal.
void h_block_source::skip(const cache_format::t_block_head& block) {
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(block.data_at + block.size));
}

}  // namespace block_codec
