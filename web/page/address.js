// What the page's address names: the program to run, among those the page
// carries, and each file's address, from the page's head.

export const { programs, fetch_file, name } = page_start;

// A program the page can run: one it carries, where it can load it.
export const name_is_known = programs.includes(name) && page_start.can_load;

// The program shown, for the page's head to open when an address names none.
export function remember_program() {
  try {
    localStorage.setItem(page_start.program_key, name);
  } catch {}
}
