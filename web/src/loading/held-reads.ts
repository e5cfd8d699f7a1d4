// Reads the first picture does not need wait for it: their answers and the
// renders they cause would run on the way to it. The app's mount hands in
// the wait; until then, and off a project's page, they run at once.
export type Hold = (run: () => void) => void;

let hold: Hold = (run) => run();

export function holdReadsWith(wait: Hold): void {
  hold = wait;
}

// Starts the read once the wait is over; settles as the read does.
export function heldRead<T>(read: () => Promise<T>): Promise<T> {
  return new Promise<T>((done, fail) =>
    hold(() => {
      try {
        read().then(done, fail);
      } catch (error) {
        fail(error);
      }
    }),
  );
}
