// System faults on POSIX: signals on an alternate stack, described as the exception records of
// the original platform, then dumped and classified by system_fault_filter (fault_records.cpp).
//
// Invariants:
//   - The handlers are installed only while run_guarded runs its body; the previous actions and
//     the previous alternate stack are put back afterwards.
//   - The dump and the "Bam:" line go through the console buffer, so they follow everything
//     printed before them and are flushed before the process can end.
//   - This layer only captures and describes: the thread continues in the continuation that
//     run_guarded was given (the exceptions layer's raise_hardware_fault), which never returns
//     and never unwinds, so it may run on the spare stack that a stack overflow needs.
#include "runtime/platform/system_faults.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "runtime/platform/machine.h"

namespace korva::platform {

// ---- the guard ----------------------------------------------------------------------------------

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

constexpr std::size_t kAltStackSize = 256 * 1024;
constexpr std::size_t kSpareStackSize = 4 * 1024 * 1024;

struct sigaction g_previous[kSignalCount];
stack_t g_previous_alt;
void* g_alt_stack = nullptr;
void* g_spare_stack = nullptr;
FaultContinuation g_continuation = nullptr;  // where a faulting thread goes on (run_guarded's)
std::uintptr_t g_stack_low = 0, g_stack_high = 0;
std::uintptr_t g_stack_top = 0;  // above every frame of the guarded body
sigjmp_buf g_jump;
ExceptionRecord g_last_record;  // the latest record a signal was described as (for tests)
volatile std::uint32_t g_guard_code = 0;

void* map_stack(std::size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// The main thread's stack from the auxiliary vector and the stack limit, without reading the
// process's map (which costs a file of text and its parsing at every start): the program's file
// name is the last string the kernel puts at the stack's top, one pointer below the end of the
// stack's mapping, and the stack reaches down the limit from there. False when that does not
// hold (another thread, an emulator's layout, no limit).
bool main_stack_from_aux(std::uintptr_t* low, std::uintptr_t* high) {
  const auto name = static_cast<std::uintptr_t>(getauxval(AT_EXECFN));
  const long page = sysconf(_SC_PAGESIZE);
  rlimit limit;
  if (name == 0 || page <= 0 || getpid() != gettid()) return false;
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  const std::uintptr_t end =
      name + std::strlen(reinterpret_cast<const char*>(name)) + 1 + sizeof(void*);
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const std::uintptr_t size = limit.rlim_cur & ~(static_cast<std::uintptr_t>(page) - 1);
  if ((end & (static_cast<std::uintptr_t>(page) - 1)) != 0 || here >= end || size > end ||
      end - size > here)
    return false;
  *low = end - size;
  *high = end;
  return true;
}

void find_stack_bounds() {
  // Everything the guarded body runs lies below this frame.
  g_stack_top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (main_stack_from_aux(&g_stack_low, &g_stack_high)) {
    g_stack_top = g_stack_high;
    return;
  }
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* lo = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &lo, &size) == 0 && size != 0) {
    g_stack_low = reinterpret_cast<std::uintptr_t>(lo);
    g_stack_high = g_stack_low + size;
    g_stack_top = g_stack_high;
  }
  pthread_attr_destroy(&attr);
}

// A fault at or just below the lowest page of the stack (the guard area) is a stack overflow.
// So is one next to the faulting thread's stack pointer and below the top of its stack: the
// bounds may be unknown (an emulator with large pages gives none) and the guard area may be
// wider than the window above the lowest page (16 KiB and 64 KiB pages); an access that close
// to the stack pointer is the stack's own.
bool is_stack_overflow(std::uintptr_t fault, std::uintptr_t sp) {
  constexpr std::uintptr_t kBelow = 1u << 20, kAbove = 64u << 10, kNearSp = 64u << 10;
  if (g_stack_high != 0 && fault + kBelow >= g_stack_low && fault < g_stack_low + kAbove)
    return true;
  return sp != 0 && fault < g_stack_top && fault + kNearSp >= sp && fault < sp + kNearSp;
}

std::uint32_t fpe_code(int si_code) {
  switch (si_code) {
    case FPE_INTDIV: return kIntegerDivideByZero;
    case FPE_INTOVF: return 0xC0000095u;
    case FPE_FLTDIV: return 0xC000008Eu;
    case FPE_FLTOVF: return 0xC0000091u;
    case FPE_FLTUND: return 0xC0000093u;
    case FPE_FLTRES: return 0xC000008Fu;
    case FPE_FLTINV: return 0xC0000090u;
    case FPE_FLTSUB: return 0xC000008Cu;
    default: return 0xC0000090u;
  }
}

#if defined(__aarch64__)
// The records the kernel appends to an aarch64 signal frame (uc_mcontext.__reserved): a head of
// magic and size each; the ESR record holds the fault's syndrome register.
constexpr std::uint32_t kEsrMagic = 0x45535201u;
constexpr std::uint32_t kEsrClassDataAbortLower = 0x24u, kEsrClassDataAbortSame = 0x25u;
constexpr std::uint64_t kEsrWriteNotRead = 1u << 6;

bool find_esr(const ucontext_t* uc, std::uint64_t* esr) {
  const auto* area = reinterpret_cast<const unsigned char*>(uc->uc_mcontext.__reserved);
  const std::size_t size = sizeof uc->uc_mcontext.__reserved;
  for (std::size_t at = 0; at + 8 <= size;) {
    std::uint32_t head[2];
    std::memcpy(head, area + at, sizeof head);
    if (head[0] == 0 || head[1] < 8 || head[1] > size - at) return false;
    if (head[0] == kEsrMagic && head[1] >= 16) {
      std::memcpy(esr, area + at + 8, sizeof *esr);
      return true;
    }
    at += head[1];
  }
  return false;
}

bool access_is_write(const ucontext_t* uc, std::uintptr_t fault) {
  std::uint64_t esr = 0;
  if (find_esr(uc, &esr)) {
    const auto ec = static_cast<std::uint32_t>(esr >> 26) & 0x3Fu;
    if (ec == kEsrClassDataAbortLower || ec == kEsrClassDataAbortSame)
      return (esr & kEsrWriteNotRead) != 0;
    return false;
  }
  const auto pc = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
  if (fault == pc || (pc & 3u) != 0) return false;  // the fetch of the instruction itself
  std::uint32_t insn;
  std::memcpy(&insn, reinterpret_cast<const void*>(pc), sizeof insn);
  return aarch64_instruction_writes(insn);
}

bool is_divide_trap(const ucontext_t* uc) {
  const auto pc = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
  if ((pc & 3u) != 0) return false;
  std::uint32_t insn;
  std::memcpy(&insn, reinterpret_cast<const void*>(pc), sizeof insn);
  return insn == kDivideTrapInstruction;
}
#endif

void describe(int sig, const siginfo_t* si, const ucontext_t* uc, ExceptionRecord& rec,
              ProcessorContext& ctx, bool* overflow) {
  std::uintptr_t ip = 0;
  std::uintptr_t fault = reinterpret_cast<std::uintptr_t>(si->si_addr);
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  ctx.edi = static_cast<std::uint32_t>(g[REG_RDI]);
  ctx.esi = static_cast<std::uint32_t>(g[REG_RSI]);
  ctx.eax = static_cast<std::uint32_t>(g[REG_RAX]);
  ctx.ebx = static_cast<std::uint32_t>(g[REG_RBX]);
  ctx.ecx = static_cast<std::uint32_t>(g[REG_RCX]);
  ctx.edx = static_cast<std::uint32_t>(g[REG_RDX]);
  ctx.ebp = static_cast<std::uint32_t>(g[REG_RBP]);
  ctx.eip = static_cast<std::uint32_t>(g[REG_RIP]);
  ctx.esp = static_cast<std::uint32_t>(g[REG_RSP]);
  ip = static_cast<std::uintptr_t>(g[REG_RIP]);
  const auto sp = static_cast<std::uintptr_t>(g[REG_RSP]);
  const bool write = (g[REG_ERR] & 2) != 0;
#elif defined(__aarch64__)
  // The dump's six general lines show x0 to x5 in its order, then the frame pointer (x29), the
  // program counter and the stack pointer.
  const auto& m = uc->uc_mcontext;
  ctx.edi = static_cast<std::uint32_t>(m.regs[0]);
  ctx.esi = static_cast<std::uint32_t>(m.regs[1]);
  ctx.eax = static_cast<std::uint32_t>(m.regs[2]);
  ctx.ebx = static_cast<std::uint32_t>(m.regs[3]);
  ctx.ecx = static_cast<std::uint32_t>(m.regs[4]);
  ctx.edx = static_cast<std::uint32_t>(m.regs[5]);
  ctx.ebp = static_cast<std::uint32_t>(m.regs[29]);
  ctx.eip = static_cast<std::uint32_t>(m.pc);
  ctx.esp = static_cast<std::uint32_t>(m.sp);
  ip = static_cast<std::uintptr_t>(m.pc);
  const auto sp = static_cast<std::uintptr_t>(m.sp);
  const bool write = (sig == SIGSEGV || sig == SIGBUS) && access_is_write(uc, fault);
#else
  (void)uc;
  (void)ctx;
  const std::uintptr_t sp = 0;
  const bool write = false;
#endif
  rec.address = static_cast<std::uint32_t>(ip);
  *overflow = false;
  switch (sig) {
    case SIGSEGV:
    case SIGBUS:
      if (is_stack_overflow(fault, sp)) {
        *overflow = true;
        rec.code = kStackOverflow;
        rec.parameter_count = 2;
        rec.parameters[0] = 1;
        rec.parameters[1] = fault_address(fault);
      } else if (sig == SIGBUS && si->si_code == BUS_ADRALN) {
        rec.code = 0x80000002u;
      } else if (sig == SIGBUS && si->si_code != BUS_ADRERR) {
        rec.code = 0xC0000006u;
      } else {
        rec.code = kAccessViolation;
        rec.parameter_count = 2;
        rec.parameters[0] = write ? 1 : 0;
        rec.parameters[1] = fault_address(fault);
      }
      break;
    case SIGFPE: rec.code = fpe_code(si->si_code); break;
    case SIGILL: rec.code = si->si_code == ILL_PRVOPC ? 0xC0000096u : 0xC000001Du; break;
    case SIGTRAP:
#if defined(__aarch64__)
      if (is_divide_trap(uc)) {
        rec.code = kIntegerDivideByZero;
        break;
      }
#endif
      rec.code = si->si_code == TRAP_TRACE ? 0x80000004u : 0x80000003u;
      break;
    default: rec.code = 0xC000001Du; break;
  }
  g_last_record = rec;
}

extern "C" void korva_raise_hardware_fault_entry(std::uint64_t kind, std::uint64_t address,
                                                 std::uint64_t fault_ip) {
  g_continuation(static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(address), fault_ip);
}

void on_signal(int sig, siginfo_t* si, void* raw) {
  auto* uc = static_cast<ucontext_t*>(raw);
  ExceptionRecord rec;
  ProcessorContext ctx;
  bool overflow = false;
  describe(sig, si, uc, rec, ctx, &overflow);
  if (system_fault_filter(rec, ctx) == kRunGuardHandler) {
    g_guard_code = rec.code;
    siglongjmp(g_jump, 1);
  }
  // Continue the faulting thread at raise_hardware_fault(kind, address, fault ip), as if the
  // faulting instruction had called it. After a stack overflow it runs on the spare stack.
#if defined(__x86_64__)
  greg_t* g = uc->uc_mcontext.gregs;
  std::uintptr_t sp = overflow && g_spare_stack
                          ? reinterpret_cast<std::uintptr_t>(g_spare_stack) + kSpareStackSize
                          : static_cast<std::uintptr_t>(g[REG_RSP]) - 256;  // past the red zone
  sp &= ~std::uintptr_t(15);
  sp -= 8;
  const auto return_ip = static_cast<std::uint64_t>(g[REG_RIP]);
  std::memcpy(reinterpret_cast<void*>(sp), &return_ip, sizeof return_ip);
  g[REG_RSP] = static_cast<greg_t>(sp);
  g[REG_RDI] = ctx.kind;
  g[REG_RSI] = ctx.address;
  g[REG_RDX] = static_cast<greg_t>(g[REG_RIP]);
  g[REG_RIP] = reinterpret_cast<greg_t>(&korva_raise_hardware_fault_entry);
#elif defined(__aarch64__)
  auto& m = uc->uc_mcontext;
  std::uintptr_t sp = overflow && g_spare_stack
                          ? reinterpret_cast<std::uintptr_t>(g_spare_stack) + kSpareStackSize
                          : static_cast<std::uintptr_t>(m.sp) - 256;
  m.sp = sp & ~std::uintptr_t(15);
  m.regs[0] = ctx.kind;
  m.regs[1] = ctx.address;
  m.regs[2] = m.pc;
  m.regs[30] = m.pc;
  m.pc = reinterpret_cast<std::uintptr_t>(&korva_raise_hardware_fault_entry);
#else
  g_continuation(ctx.kind, ctx.address, ctx.fault_ip);
#endif
}

void install() {
  find_stack_bounds();
  if (!g_alt_stack) g_alt_stack = map_stack(kAltStackSize);
  if (!g_spare_stack) g_spare_stack = map_stack(kSpareStackSize);
  if (g_alt_stack) {
    stack_t ss{};
    ss.ss_sp = g_alt_stack;
    ss.ss_size = kAltStackSize;
    ss.ss_flags = 0;
    sigaltstack(&ss, &g_previous_alt);
  }
  struct sigaction sa {};
  sa.sa_sigaction = on_signal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
}

void uninstall() {
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  if (g_alt_stack) sigaltstack(&g_previous_alt, nullptr);
}

}  // namespace

std::uint32_t run_guarded(void (*body)(void*), void* arg, FaultContinuation continue_at) {
  g_continuation = continue_at;
  install();
  std::uint32_t code;
  if (sigsetjmp(g_jump, 1) == 0)
    code = run_catching(body, arg, continue_at);
  else
    code = g_guard_code;
  uninstall();
  return code;
}

// ---- for tests only ---------------------------------------------------------------------------

const ExceptionRecord& last_described_signal() { return g_last_record; }

}  // namespace korva::platform
