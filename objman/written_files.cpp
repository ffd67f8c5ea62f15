// msg_write_file: a module's file written by the same durable replacement that the save uses, so
// that the console's graph and the program cache meet a FIFO, a device or a crash alike.
#include <string>

#include "object/h_msg.h"
#include "object/result.h"
#include "objman/h_obj_man.h"
#include "platform/platform.h"

core::t_result h_obj_man::on_write_file(h_object*, void* arg) {
  if (arg == nullptr) return core::res_failed;
  auto& request = *static_cast<h_msg_write_file*>(arg);
  platform::h_file_replacement file;
  std::string why;
  if (!file.open(request.path, &why) || !file.write_at(0, request.content.data(), request.content.size(), &why) ||
      !file.commit(&why)) {
    request.why = why.empty() ? "it could not be written" : why;
    return core::res_failed;
  }
  return core::res_ok;
}
