// The shared parts of the sequence protocol: the caller's cleanup and the fault of a sequence
// called in a state it does not know.
#include "runtime/containers/sequence.h"

#include "runtime/exceptions/messages.h"

namespace korva {

void sequence_abandon(void* record, std::size_t size, std::initializer_list<Str*> owned_strings) {
  auto* head = static_cast<SequenceHead*>(record);
  if (head->state != kSequenceFinished) raw_free(head->private_record);
  for (Str* s : owned_strings) {
    string_release(*s);
    *s = Str();
  }
  std::memset(record, 0, size);
}

SequenceCleanup::~SequenceCleanup() {
  auto* head = static_cast<SequenceHead*>(record_);
  if (head->state != kSequenceFinished) raw_free(head->private_record);
  for (int i = 0; i < count_; ++i) {
    string_release(*strings_[i]);
    *strings_[i] = Str();
  }
  std::memset(record_, 0, size_);
}

void sequence_called_too_often(std::int32_t line) {
  raise_exception(msg::fault(msg::P::SequenceCalledTooOften), Str(), line);
}

void sequence_called_too_often(MethodDescriptor& method, std::int32_t line) {
  raise_from(method, msg::fault(msg::P::SequenceCalledTooOften), Str(), line);
}

}  // namespace korva
