// The shared parts of the sequence protocol: the caller's cleanup and the fault of a sequence
// called in a state it does not know.
#include "runtime/containers/sequence.h"

#include "runtime/core/exceptions/messages.h"

namespace korva {

namespace {

void abandon(void* record, std::size_t size, Str* const* strings, std::size_t count) {
  auto* head = static_cast<SequenceHead*>(record);
  if (head->state != kSequenceFinished) raw_free(head->private_record);
  for (std::size_t i = 0; i < count; ++i) {
    string_release(*strings[i]);
    *strings[i] = Str();
  }
  std::memset(record, 0, size);
}

}  // namespace

void sequence_abandon(void* record, std::size_t size, std::initializer_list<Str*> owned_strings) {
  abandon(record, size, owned_strings.begin(), owned_strings.size());
}

SequenceCleanup::~SequenceCleanup() {
  abandon(record_, size_, strings_, static_cast<std::size_t>(count_));
}

void sequence_called_too_often(std::int32_t line) {
  raise_exception(msg::fault(msg::P::SequenceCalledTooOften), Str(), line);
}

void sequence_called_too_often(MethodDescriptor& method, std::int32_t line) {
  raise_from(method, msg::fault(msg::P::SequenceCalledTooOften), Str(), line);
}

}  // namespace korva
