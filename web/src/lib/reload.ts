// Reloads the page; the language and the window's choices start afresh.
export function reloadPage(): void {
  window.location.reload();
}
