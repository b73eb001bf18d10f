/* Preloaded into every 32-bit program the i686 runner starts under qemu
 * user-mode emulation (scripts/lib/i686_runner.sh puts it in the sysroot's
 * /etc/ld.so.preload, which only the emulated programs read).
 *
 * qemu 7.2 takes MAP_FIXED_NOREPLACE for a plain address hint, and answers a
 * hint it cannot honour by searching the whole 4 GB guest space for room: the
 * Wine loader reserves its address ranges in 64 KB steps that way, so every
 * 32-bit Wine process spent a minute starting, and a mapping placed away from
 * its hint could take the page Wine needs later. This library gives
 * MAP_FIXED_NOREPLACE the kernel's meaning again:
 *
 *   mmap(0x7ffe0000, 0x10000, ..., MAP_FIXED_NOREPLACE, ...)
 *     -> 0x7ffe0000 when nothing is mapped there,
 *     -> MAP_FAILED with errno EEXIST when anything is.
 *
 * It remembers, page by page, what the process mapped through mmap and
 * unmapped through munmap and mremap; a request that overlaps a remembered
 * page is refused without asking qemu, and an answer qemu placed away from
 * the hint (something mapped there that the library never saw) is undone
 * and refused. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

#define PAGE_SHIFT 12
#define PAGES (1u << (32 - PAGE_SHIFT))

static uint32_t mapped[PAGES / 32];
static int lock_word;

static void lock(void) {
  while (__atomic_exchange_n(&lock_word, 1, __ATOMIC_ACQUIRE)) {
  }
}
static void unlock(void) {
  __atomic_store_n(&lock_word, 0, __ATOMIC_RELEASE);
}

static uint32_t first_page(uintptr_t addr) {
  return (uint32_t)(addr >> PAGE_SHIFT);
}
static uint64_t end_page(uintptr_t addr, size_t len) {
  return ((uint64_t)addr + len + (1u << PAGE_SHIFT) - 1) >> PAGE_SHIFT;
}

/* Marks (set != 0) or clears the pages of [addr, addr + len). */
static void remember(void* addr, size_t len, int set) {
  uint64_t end = end_page((uintptr_t)addr, len);
  for (uint64_t p = first_page((uintptr_t)addr); p < end && p < PAGES; ++p) {
    if (set)
      mapped[p / 32] |= 1u << (p % 32);
    else
      mapped[p / 32] &= ~(1u << (p % 32));
  }
}

static int overlaps(void* addr, size_t len) {
  uint64_t end = end_page((uintptr_t)addr, len);
  if (end > PAGES) return 1;
  for (uint64_t p = first_page((uintptr_t)addr); p < end; ++p)
    if (mapped[p / 32] & (1u << (p % 32))) return 1;
  return 0;
}

static void* raw_mmap(void* addr, size_t len, int prot, int flags, int fd, uint64_t off) {
  long r = syscall(SYS_mmap2, addr, len, prot, flags, fd, (unsigned long)(off >> PAGE_SHIFT));
  return r == -1 ? MAP_FAILED : (void*)r;
}

void* mmap64(void* addr, size_t len, int prot, int flags, int fd, off64_t off) {
  if (off & ((1 << PAGE_SHIFT) - 1)) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  int noreplace = (flags & MAP_FIXED_NOREPLACE) && !(flags & MAP_FIXED);
  lock();
  if (noreplace && overlaps(addr, len)) {
    unlock();
    errno = EEXIST;
    return MAP_FAILED;
  }
  void* got = raw_mmap(addr, len, prot, flags, fd, (uint64_t)off);
  if (got != MAP_FAILED && noreplace && got != addr) {
    syscall(SYS_munmap, got, len);
    unlock();
    errno = EEXIST;
    return MAP_FAILED;
  }
  if (got != MAP_FAILED) remember(got, len, 1);
  unlock();
  return got;
}

void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t off) {
  return mmap64(addr, len, prot, flags, fd, (off64_t)(uint32_t)off);
}

int munmap(void* addr, size_t len) {
  lock();
  long r = syscall(SYS_munmap, addr, len);
  if (r == 0) remember(addr, len, 0);
  unlock();
  return (int)r;
}

void* mremap(void* old, size_t old_len, size_t new_len, int flags, ...) {
  void* want = NULL;
  if (flags & MREMAP_FIXED) {
    va_list ap;
    va_start(ap, flags);
    want = va_arg(ap, void*);
    va_end(ap);
  }
  lock();
  long r = syscall(SYS_mremap, old, old_len, new_len, flags, want);
  if (r != -1) {
    remember(old, old_len, 0);
    remember((void*)r, new_len, 1);
  }
  unlock();
  return r == -1 ? MAP_FAILED : (void*)r;
}
