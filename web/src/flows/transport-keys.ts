// The transport keys both modes share: they act on the active viewer's
// player, and starting one stops the other.
import { activePlayer, otherPlayer } from "../view/view";

// Whether the key was one of them.
export function transportKeys(event: KeyboardEvent): boolean {
  const player = activePlayer();
  const startFresh = () => otherPlayer(player)?.stop();
  switch (event.key) {
    case " ":
      event.preventDefault();
      startFresh();
      player?.toggle();
      return true;
    case "j":
    case "J":
      startFresh();
      player?.shuttle(-1);
      return true;
    case "k":
    case "K":
      player?.stop();
      return true;
    case "l":
    case "L":
      startFresh();
      player?.shuttle(1);
      return true;
    case "ArrowLeft":
    case "ArrowRight": {
      event.preventDefault();
      const by = event.shiftKey && player ? player.second : 1;
      player?.step(event.key === "ArrowLeft" ? -by : by);
      return true;
    }
    case "Home":
    case "End":
      event.preventDefault();
      player?.stop();
      player?.seek(event.key === "Home" ? 0 : player.frames - 1);
      return true;
  }
  return false;
}
