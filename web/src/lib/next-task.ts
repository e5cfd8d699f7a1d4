// Settles in a task of its own, queued after those already waiting, such as
// a network answer come in meanwhile; where the window has no task
// scheduler, a timer's task.
export function nextTask(): Promise<void> {
  if (typeof scheduler !== "undefined") return scheduler.postTask(() => undefined);
  return new Promise((done) => setTimeout(done));
}
